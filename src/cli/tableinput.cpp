#include "cli/tableinput.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/numtext.h"
#include "core/error.h"
#include "link/delimited.h"
#include "link/nativefs.h"

namespace rankora::cli {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != stdin) std::fclose(f);
    }
};
}  // namespace

namespace {

TextTable readWith(const std::string& path, KeyedTableSink sink, CellKeys& keys) {
    const bool useStdin = path == "-";
    const std::string name = useStdin ? std::string("standard input") : "'" + path + "'";
    std::unique_ptr<std::FILE, FileCloser> f(useStdin ? stdin : openFileUtf8(path, "rb"));
    if (!f) throw Error("Cannot open " + name + ": " + std::strerror(errno));

    struct stat st {};
    if (!useStdin && ::fstat(::fileno(f.get()), &st) == 0 && st.st_size > 0) {
        // A field takes at least one byte of the file (its delimiter or line
        // end), so these bounds hold; untouched reserve costs no memory.
        const auto size = static_cast<std::size_t>(st.st_size);
        sink.reserve(size, size / 2 + 16);
    }
    BasicDelimitedReader<KeyedTableSink> reader(std::move(sink));
    TextTable::Builder& builder = reader.sink().builder();
    std::vector<char> buf(1 << 20);
    std::size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
        if (std::memchr(buf.data(), '\0', got) != nullptr)
            throw Error(name + " is not a text table: it holds binary data");
        reader.feed(std::string_view(buf.data(), got));
    }
    if (std::ferror(f.get())) throw Error("Cannot read " + name + ": " + std::strerror(errno));
    reader.finish();
    if (builder.lines() == 0) throw Error(name + " holds no table: it is empty");
    const int ragged = builder.raggedLine();
    const int count = builder.raggedCount();
    const int width = builder.width();
    TextTable table = reader.sink().finish(keys);
    if (ragged >= 0)
        throw Error("Row " + std::to_string(ragged + 1) + " of " + name + " (identifier '" +
                    fieldExcerpt(table.at(0, ragged)) + "') has " + std::to_string(count) +
                    " fields, but the first row has " + std::to_string(width));
    return table;
}

}  // namespace

TextTable readTextTable(const std::string& path) {
    CellKeys none;
    return readWith(path, KeyedTableSink('.', false), none);
}

TextTable readTextTable(const std::string& path, char decimalSeparator, CellKeys& keys) {
    return readWith(path, KeyedTableSink(decimalSeparator), keys);
}

void loadTextTable(AnalysisModel& model, const std::string& path, const TableShape& shape,
                   const std::optional<std::string>& substitute, ShapeReport& shaped) {
    CellKeys keys;
    TextTable table =
        shapeTable(readTextTable(path, model.decimalSeparator(), keys), shape, shaped, {}, &keys);
    model.loadTable(std::move(table), substitute, shaped.droppedBlocks, std::move(keys));
}

}  // namespace rankora::cli
