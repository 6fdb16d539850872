// Fuzzes the XML side of the workbook readers and the sheet rewriter: the
// input becomes the worksheet part of a small .xlsx package and the content
// of a small .ods, so mutations reach the parsers instead of stopping at a
// zip checksum.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "link/files/fastxml.h"
#include "link/files/workbook.h"
#include "link/files/xlsxwrite.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

using namespace rankora;

namespace {

const char* kTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
const char* kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const char* kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
const char* kStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si>"
    "<si><r><t>b</t></r></si></sst>";

}  // namespace

namespace {

// Every event as one string; texts joined, as they may come in any pieces.
class Recorder : public files::XmlHandler {
  public:
    std::vector<std::string> events;
    void startElement(std::string_view name, const char** attrs) override {
        std::string e = "<" + std::string(name);
        for (; *attrs; attrs += 2) e += std::string(1, '\0') + attrs[0] + '=' + attrs[1];
        events.push_back(std::move(e));
    }
    void endElement(std::string_view name) override { events.push_back("/" + std::string(name)); }
    void characters(std::string_view text) override {
        if (!events.empty() && events.back()[0] == '#')
            events.back() += text;
        else
            events.push_back("#" + std::string(text));
    }
};

// The quick scanner of sheet parts must give up or agree with expat, fed
// whole or in pieces.
void compareScanners(std::string_view part) {
    Recorder expat;
    try {
        files::parseXml(part, expat, "part");
    } catch (const Error&) {
        expat.events.push_back("!");
    }
    for (const std::size_t piece : {part.size() + 1, std::size_t{5}}) {
        Recorder fast;
        try {
            files::FastXmlScanner s(fast);
            for (std::size_t at = 0; at < part.size(); at += piece) s.feed(part.substr(at, piece));
            s.finish();
        } catch (const files::FastXmlUnsupported&) {
            continue;
        }
        if (fast.events != expat.events) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string part(reinterpret_cast<const char*>(data), size);
    compareScanners(part);
    std::string xlsx;
    {
        files::ZipWriter z;
        z.add("[Content_Types].xml", kTypes, true);
        z.add("_rels/.rels", kRootRels, true);
        z.add("xl/workbook.xml", kWorkbook, true);
        z.add("xl/_rels/workbook.xml.rels", kWorkbookRels, true);
        z.add("xl/sharedStrings.xml", kStrings, true);
        z.add("xl/worksheets/sheet1.xml", part, true);
        xlsx = z.finish();
    }
    try {
        const files::Workbook wb =
            files::readWorkbookBytes(xlsx, files::BookFormat::Xlsx, "f.xlsx");
        DenseValueBlock block(3, 2);
        block.set(1, 1, CellValue::makeText("t"));
        block.set(3, 2, CellValue::makeNumber(2));
        files::ZipReader zip = files::ZipReader::openMemory(xlsx.data(), xlsx.size(), "f.xlsx");
        files::SheetWrite w;
        w.sheet = "S";
        w.range = {2, 3, 2, 4};
        w.values = &block;
        w.bookHasFormulas = wb.hasFormulas;
        const std::string out = files::updateXlsx(zip, w);
        const files::Workbook back =
            files::readWorkbookBytes(out, files::BookFormat::Xlsx, "o.xlsx");
        // The block must be there, and nothing else of the sheet may have moved.
        const DenseValueBlock got = back.sheets[0].data.read(w.range);
        if (got.at(1, 1).text != "t" || got.at(3, 2).number != 2 || !got.at(2, 1).isEmpty())
            __builtin_trap();
        const CellRange all{1, 8, 1, 8};
        const DenseValueBlock before = wb.sheets[0].data.read(all);
        const DenseValueBlock after = back.sheets[0].data.read(all);
        for (std::int32_t r = 1; r <= 8; ++r)
            for (std::int32_t c = 1; c <= 8; ++c) {
                const bool inBlock = r >= 2 && r <= 4 && c >= 2 && c <= 3;
                if (!inBlock && !(before.ref(r, c) == after.ref(r, c))) __builtin_trap();
            }
    } catch (const Error&) {
    }
    std::string ods;
    {
        files::ZipWriter z;
        z.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", true);
        z.add("content.xml", part, true);
        ods = z.finish();
    }
    try {
        files::readWorkbookBytes(ods, files::BookFormat::Ods, "f.ods");
    } catch (const Error&) {
    }
    return 0;
}
