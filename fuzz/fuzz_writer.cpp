// Fuzzes the .xlsx writer: the input describes a sheet (where a block lies and
// what its cells hold: numbers, texts of any bytes, logicals, empty cells),
// which is written into a new book, then rewritten in part over a second
// block, and read back after each write. What was written must read back:
// numbers exactly, texts that are valid UTF-8 without control characters as
// they were, every cell outside the second block as the first write left it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.h"
#include "link/files/workbook.h"
#include "link/files/xlsxwrite.h"
#include "link/files/zippackage.h"

using namespace rankora;

namespace {

// Takes bytes off the front of the input; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    std::string text(std::size_t most) {
        const std::size_t n = std::min<std::size_t>(byte() % (most + 1), end_ - p_);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }
    double number() {
        double v = 0;
        std::uint8_t b[8];
        for (auto& x : b) x = byte();
        std::memcpy(&v, b, sizeof v);
        return v;
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

bool plainUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 6    ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
            cp == 0xFFFF)
            return false;
        i += len;
    }
    // An OOXML escape written as text (_x0041_) would be read as the character.
    return s.find("_x") == std::string_view::npos && s.find("_X") == std::string_view::npos;
}

DenseValueBlock makeBlock(Input& in, CellRange& range) {
    range.firstCol = 1 + in.byte() % 40;
    range.firstRow = 1 + in.byte() * 7 % 200;
    range.lastCol = range.firstCol + in.byte() % 6;
    range.lastRow = range.firstRow + in.byte() % 8;
    if (in.byte() & 1) {
        // Now and then at the far edge of the sheet.
        range.lastCol = kMaxSheetColumns;
        range.firstCol = kMaxSheetColumns - (in.byte() % 3);
    }
    DenseValueBlock block(range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
    for (std::int32_t r = 1; r <= block.rows(); ++r)
        for (std::int32_t c = 1; c <= block.cols(); ++c) {
            switch (in.byte() % 5) {
                case 0:
                    break;
                case 1: {
                    const double v = in.number();
                    if (std::isfinite(v)) block.set(r, c, CellValue::makeNumber(v));
                    break;
                }
                case 2:
                    block.set(r, c, CellValue::makeLogical(in.byte() & 1));
                    break;
                default:
                    block.set(r, c, CellValue::makeText(in.text(40)));
                    break;
            }
        }
    return block;
}

void expectSame(const CellValue& wrote, const CellValue& read) {
    switch (wrote.kind) {
        case CellValue::Kind::Number:
        case CellValue::Kind::Integer:
            if (read.kind != CellValue::Kind::Number || read.number != wrote.number) std::abort();
            return;
        case CellValue::Kind::Logical:
            if (read.kind != CellValue::Kind::Logical || read.number != wrote.number) std::abort();
            return;
        case CellValue::Kind::Text:
            // An empty text is written as nothing or as an empty text.
            if (wrote.text.empty()) {
                if (!read.isEmpty() && !(read.kind == CellValue::Kind::Text && read.text.empty()))
                    std::abort();
                return;
            }
            if (plainUtf8(wrote.text) &&
                (read.kind != CellValue::Kind::Text || read.text != wrote.text))
                std::abort();
            return;
        default:
            if (!read.isEmpty()) std::abort();
    }
}

std::string write(const std::string& package, const std::string& sheet, const CellRange& range,
                  const ValueBlock& block) {
    files::ZipReader zip = files::ZipReader::openMemory(package.data(), package.size(), "f.xlsx");
    files::SheetWrite w;
    w.sheet = sheet;
    w.range = range;
    w.values = &block;
    return files::updateXlsx(zip, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    CellRange first, second;
    const DenseValueBlock a = makeBlock(in, first);
    const DenseValueBlock b = makeBlock(in, second);
    std::string book;
    try {
        book = write(files::emptyXlsx({"Sheet1", "Other"}, 0), "Sheet1", first, a);
    } catch (const Error&) {
        return 0;  // refused (a text too long for a cell): nothing to read back
    }
    const files::Workbook once =
        files::readWorkbookBytes(book, files::BookFormat::Xlsx, "once.xlsx");
    const files::SheetData& sheet = once.sheets.at(0).data;
    for (std::int32_t r = 1; r <= a.rows(); ++r)
        for (std::int32_t c = 1; c <= a.cols(); ++c)
            expectSame(a.ref(r, c), sheet.at(first.firstRow + r - 1, first.firstCol + c - 1));

    std::string again;
    try {
        again = write(book, "Sheet1", second, b);
    } catch (const Error&) {
        return 0;
    }
    const files::Workbook twice =
        files::readWorkbookBytes(again, files::BookFormat::Xlsx, "twice.xlsx");
    const files::SheetData& after = twice.sheets.at(0).data;
    for (std::int32_t r = 1; r <= b.rows(); ++r)
        for (std::int32_t c = 1; c <= b.cols(); ++c)
            expectSame(b.ref(r, c), after.at(second.firstRow + r - 1, second.firstCol + c - 1));
    // Outside the second block the first write stands.
    for (std::int32_t r = first.firstRow; r <= first.lastRow; ++r)
        for (std::int32_t c = first.firstCol; c <= first.lastCol; ++c) {
            const bool inSecond = r >= second.firstRow && r <= second.lastRow &&
                                  c >= second.firstCol && c <= second.lastCol;
            if (!inSecond && !(after.at(r, c) == sheet.at(r, c))) std::abort();
        }
    return 0;
}
