// The floor of reading a delimited table: the file read into memory in one
// piece and every data field parsed with std::from_chars into a vector of
// doubles, nothing else (no quotes, no checks, no table, no ranks). A
// benchmark divides rankora-cli's whole run on a table by this program's run
// on the same file, the two timed side by side in one run:
//
//   bench/interleave.py "floor=build/bench/csv_floor TABLE.csv"
//       "rankora=build/src/cli/rankora-cli TABLE.csv --alpha 0.05 --format json"
//
// (one command line).
//
// Takes a comma-separated file with a header line and an identifier column;
// prints the number of values and their sum, so the parsing cannot be left out.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: csv_floor TABLE.csv\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (std::fread(text.data(), 1, text.size(), f) != text.size()) return 1;
    std::fclose(f);

    const char* p = text.data();
    const char* end = p + text.size();
    const void* headerEnd = std::memchr(p, '\n', text.size());
    if (headerEnd == nullptr) return 1;
    p = static_cast<const char*>(headerEnd) + 1;
    std::vector<double> values;
    values.reserve(text.size() / 2);
    while (p < end) {
        while (p < end && *p != ',') ++p;  // the identifier
        while (p < end && *p != '\n') {
            double v = 0;
            p = std::from_chars(p + 1, end, v).ptr;
            values.push_back(v);
        }
        ++p;
    }
    double sum = 0;
    for (const double v : values) sum += v;
    std::printf("%zu values, sum %.17g\n", values.size(), sum);
    return 0;
}
