#include "cli/tableinput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "excel/delimited.h"
#include "stats/error.h"

namespace rankora::cli {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != stdin) std::fclose(f);
    }
};
}  // namespace

std::vector<std::vector<std::string>> readTextTable(const std::string& path) {
    const bool useStdin = path == "-";
    const std::string name = useStdin ? std::string("standard input") : "'" + path + "'";
    std::unique_ptr<std::FILE, FileCloser> f(useStdin ? stdin : std::fopen(path.c_str(), "rb"));
    if (!f) throw Error("Cannot open " + name + ": " + std::strerror(errno));

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    DelimitedReader reader([&](std::string_view field, bool endOfLine) {
        row.emplace_back(field);
        if (endOfLine) {
            rows.push_back(std::move(row));
            row = {};
            row.reserve(rows.front().size());
        }
    });
    std::vector<char> buf(1 << 20);
    std::size_t got;
    std::size_t total = 0;
    while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
        if (std::memchr(buf.data(), '\0', got) != nullptr)
            throw Error(name + " is not a text table: it holds binary data");
        reader.feed(std::string_view(buf.data(), got));
        total += got;
    }
    if (std::ferror(f.get())) throw Error("Cannot read " + name + ": " + std::strerror(errno));
    reader.finish();
    if (rows.empty()) throw Error(name + " holds no table: it is empty");
    return rows;
}

void checkRectangular(const std::vector<std::vector<std::string>>& table, const std::string& name) {
    const std::size_t width = table.front().size();
    for (std::size_t r = 1; r < table.size(); ++r) {
        if (table[r].size() == width) continue;
        throw Error("Row " + std::to_string(r + 1) + " of " + name + " (identifier '" +
                    table[r].front() + "') has " + std::to_string(table[r].size()) +
                    " fields, but the first row has " + std::to_string(width));
    }
}

}  // namespace rankora::cli
