// Fuzzes the .xlsx and .ods readers, and the in-place .xlsx writer on
// whatever the reader accepted. Every input must end in a workbook or a
// rankora::Error; anything else (a crash, a sanitizer report, another
// exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "link/files/workbook.h"
#include "link/files/xlsxwrite.h"
#include "link/files/zippackage.h"

using namespace rankora;

namespace {

void touch(const files::Workbook& wb) {
    for (const files::Sheet& s : wb.sheets) {
        if (!s.worksheet) continue;
        CellRange r = s.data.usedRange();
        if (r.empty()) continue;
        // Keep the block small: the sheet may claim a corner far away.
        r.lastRow = std::min(r.lastRow, r.firstRow + 63);
        r.lastCol = std::min(r.lastCol, r.firstCol + 63);
        const DenseValueBlock b = s.data.read(r);
        volatile std::size_t n = 0;
        for (std::int32_t i = 1; i <= b.rows(); ++i) n = n + b.ref(i, 1).text.size();
    }
}

void rewrite(std::string_view bytes, const files::Workbook& wb) {
    for (const files::Sheet& s : wb.sheets) {
        if (!s.worksheet) continue;
        DenseValueBlock block(2, 2);
        block.set(1, 1, CellValue::makeText("a&<b"));
        block.set(2, 2, CellValue::makeNumber(1.5));
        files::ZipReader zip =
            files::ZipReader::openMemory(bytes.data(), bytes.size(), "fuzz.xlsx");
        files::SheetWrite w;
        w.sheet = s.name;
        w.newSheets = {"Added"};
        w.range = {2, 3, 2, 3};
        w.values = &block;
        w.bookHasFormulas = wb.hasFormulas;
        const std::string out = files::updateXlsx(zip, w);
        // What we write must read back.
        files::readWorkbookBytes(out, files::BookFormat::Xlsx, "out.xlsx");
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const files::Workbook wb =
            files::readWorkbookBytes(bytes, files::BookFormat::Xlsx, "fuzz.xlsx");
        touch(wb);
        try {
            rewrite(bytes, wb);
        } catch (const Error&) {
        }
    } catch (const Error&) {
    }
    try {
        touch(files::readWorkbookBytes(bytes, files::BookFormat::Ods, "fuzz.ods"));
    } catch (const Error&) {
    }
    return 0;
}
