// Writing blocks into workbooks: .xlsx files updated in place, new books
// saved as .xlsx, and every refusal leaving the file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

#include "core/error.h"
#include "link/files/filesbackend.h"
#include "link/files/limits.h"
#include "link/files/opc.h"
#include "link/files/xlsxwrite.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"
#include "testutil.h"

namespace rankora {
namespace {

using testing::num;
using testing::pictureAt;
using testing::ScratchDir;
using testing::text;
using testing::zipEntries;

CellRange ref(const char* r) {
    CellRange range;
    if (!files::parseRangeRef(r, range)) throw std::runtime_error(r);
    return range;
}

// A block whose cells are given row by row; missing ones stay empty.
DenseValueBlock block(std::int32_t rows, std::int32_t cols, std::vector<CellValue> cells) {
    DenseValueBlock b(rows, cols);
    for (std::size_t i = 0; i < cells.size(); ++i)
        b.set(static_cast<std::int32_t>(i) / cols + 1, static_cast<std::int32_t>(i) % cols + 1,
              cells[i]);
    return b;
}

void expectSameBlock(const DenseValueBlock& got, const ValueBlock& want) {
    ASSERT_EQ(got.rows(), want.rows());
    ASSERT_EQ(got.cols(), want.cols());
    for (std::int32_t r = 1; r <= want.rows(); ++r)
        for (std::int32_t c = 1; c <= want.cols(); ++c) {
            CellValue w = want.at(r, c);
            if (w.kind == CellValue::Kind::Integer) w.kind = CellValue::Kind::Number;
            EXPECT_EQ(got.at(r, c), w) << "at [" << r << ", " << c << "]";
        }
}

// The parts of a package that differ from another, and those only in one.
std::vector<std::string> changedParts(const std::string& before, const std::string& after) {
    const auto a = zipEntries(before);
    const auto b = zipEntries(after);
    std::vector<std::string> changed;
    for (const auto& [name, e] : a) {
        const auto it = b.find(name);
        if (it == b.end())
            changed.push_back("-" + name);
        else if (it->second.raw != e.raw || it->second.crc != e.crc ||
                 it->second.method != e.method)
            changed.push_back(name);
    }
    for (const auto& [name, e] : b)
        if (!a.count(name)) changed.push_back("+" + name);
    std::sort(changed.begin(), changed.end());
    return changed;
}

std::string entry(const std::string& path, const std::string& name) {
    return zipEntries(path).at(name).data;
}

// The cellXfs entry a cell uses, whole; empty for a cell without a style.
std::string xfOfCell(const std::string& path, const std::string& sheetPart,
                     const std::string& cell) {
    std::smatch m;
    const std::string sheet = entry(path, sheetPart);
    if (!std::regex_search(sheet, m, std::regex("<c r=\"" + cell + "\" s=\"([0-9]+)\""))) return {};
    const std::size_t xf = std::stoul(m[1]);
    const std::string styles = entry(path, "xl/styles.xml");
    std::size_t pos = styles.find("<cellXfs");
    for (std::size_t i = 0; i <= xf; ++i) pos = styles.find("<xf ", pos + 1);
    const std::size_t tagEnd = styles.find('>', pos);
    const std::size_t end = styles[tagEnd - 1] == '/' ? tagEnd + 1 : styles.find("</xf>", pos) + 5;
    return styles.substr(pos, end - pos);
}

// The cellXfs entry a cell uses, and that entry's number format code.
std::string formatOfCell(const std::string& path, const std::string& sheetPart,
                         const std::string& cell) {
    const std::string sheet = entry(path, sheetPart);
    std::smatch m;
    if (!std::regex_search(sheet, m, std::regex("<c r=\"" + cell + "\" s=\"([0-9]+)\"")))
        return "no cell";
    const std::size_t xf = std::stoul(m[1]);
    const std::string styles = entry(path, "xl/styles.xml");
    const std::size_t xfs = styles.find("<cellXfs");
    std::size_t pos = xfs;
    for (std::size_t i = 0; i <= xf; ++i) pos = styles.find("<xf ", pos + 1);
    const std::string xfTag = styles.substr(pos, styles.find('>', pos) - pos);
    if (!std::regex_search(xfTag, m, std::regex("numFmtId=\"([0-9]+)\""))) return "no format";
    const std::string id = m[1];
    if (!std::regex_search(styles, m,
                           std::regex("numFmtId=\"" + id + "\" formatCode=\"([^\"]*)\"")))
        return "format " + id;
    return m[1].str() + (xfTag.find("fontId=\"1\"") != std::string::npos ? " bold" : "");
}

TEST(WorkbookWriter, NewSheetInAnXlsxChangesOnlyThePartsThatMustFollow) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    const std::string before = dir / "before.xlsx";
    std::filesystem::copy_file(path, before);
    const std::vector<std::string> orderBefore = testing::zipOrder(path);

    FilesBackend b;
    b.openFile(path);
    EXPECT_EQ(b.addSheetLast(), "Sheet1");  // after the chart sheet
    const DenseValueBlock values = block(3, 3,
                                         {
                                             text("id"),
                                             num(1.5),
                                             CellValue::makeInteger(-7),
                                             text(" a<b & \"c\" "),
                                             {},
                                             CellValue::makeLogical(true),
                                             text("tab\there\nline"),
                                             num(1e-300),
                                             text("_x0041_ \x01"),
                                         });
    b.writeRange(ref("C2:E4"), values, "0.000");

    const std::vector<std::string> changed = {"+xl/worksheets/sheet3.xml", "[Content_Types].xml",
                                              "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                              "xl/workbook.xml"};
    EXPECT_EQ(changedParts(before, path), changed);
    // The same save into the book with every part stored, not deflated: the
    // parts it does not touch stay stored, byte for byte.
    {
        std::vector<std::pair<std::string, std::string>> entries;
        const auto parts = zipEntries(before);
        for (const std::string& name : orderBefore) entries.emplace_back(name, parts.at(name).data);
        const std::string stored = dir / "stored.xlsx";
        const std::string storedBefore = dir / "stored-before.xlsx";
        testing::writeAll(stored, testing::storedZip(entries));
        std::filesystem::copy_file(stored, storedBefore);
        FilesBackend s;
        s.openFile(stored);
        s.addSheetLast();
        s.writeRange(ref("C2:E4"), values, "0.000");
        EXPECT_EQ(changedParts(storedBefore, stored), changed);
    }
    std::vector<std::string> order = testing::zipOrder(path);
    ASSERT_EQ(order.back(), "xl/worksheets/sheet3.xml");
    order.pop_back();
    EXPECT_EQ(order, orderBefore);
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet3.xml", "D2"), "0.000");
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet3.xml", "D3"), "no cell");  // empty
    EXPECT_NE(entry(path, "xl/styles.xml").find("<numFmts count=\"3\"><numFmt"), std::string::npos);

    // What this run shows and what a fresh read of the file finds agree.
    // Control characters travel as _xHHHH_ escapes, a literal "_x0041_" as itself.
    const DenseValueBlock& expected = values;
    expectSameBlock(b.readRange(ref("C2:E4")), expected);
    FilesBackend fresh;
    fresh.openFile(path);
    EXPECT_EQ(fresh.sheets().back().name, "Sheet1");
    EXPECT_EQ(fresh.activeSheet(), "Second");  // the file's active tab stays
    fresh.activateSheet("Sheet1");
    expectSameBlock(fresh.readRange(ref("C2:E4")), expected);
}

TEST(WorkbookWriter, OverwritingARectangleKeepsEverythingAroundIt) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    const std::string before = dir / "before.xlsx";
    std::filesystem::copy_file(path, before);
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    const DenseValueBlock original = b.readRange(ref("A1:G8"));

    // B1 is bold: its format keeps the font. B3 holds a formula. Row 4's
    // later cells and row 5 carry no r; row 6 has only F6; rows 7 and 8 are new.
    b.writeRange(ref("B1:C1"), block(1, 2, {num(1), num(2)}), "0.000");
    b.writeRange(ref("B3:C5"), block(3, 2, {num(3), {}, num(4), text("t"), {}, num(5)}), "0.000");
    b.writeRange(ref("A6:B8"), block(3, 2, {num(6), num(7), num(8), {}, {}, num(9)}), "0,000");

    EXPECT_EQ(changedParts(before, path),
              (std::vector<std::string>{"-xl/calcChain.xml", "[Content_Types].xml",
                                        "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                        "xl/workbook.xml", "xl/worksheets/sheet1.xml"}));
    const std::string types = entry(path, "[Content_Types].xml");
    EXPECT_EQ(types.find("calcChain"), std::string::npos);
    EXPECT_EQ(entry(path, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_NE(
        entry(path, "xl/workbook.xml").find("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"),
        std::string::npos);
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet1.xml", "B1"), "0.000 bold");
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet1.xml", "C1"), "0.000");
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet1.xml", "C3"), "0.000");  // empty, formatted
    const std::string sheet = entry(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<dimension ref=\"A1:F8\"/>"), std::string::npos);
    EXPECT_NE(sheet.find("<row r=\"1\" ht=\"20\" customHeight=\"1\">"), std::string::npos);
    EXPECT_NE(sheet.find("<f t=\"shared\" ref=\"A4:A5\" si=\"0\">A2*2</f>"), std::string::npos);
    EXPECT_NE(sheet.find("<mergeCells count=\"1\"><mergeCell ref=\"D5:E6\"/></mergeCells>"),
              std::string::npos);

    DenseValueBlock expected = original;
    const auto put = [&](const char* cell, CellValue v) {
        const CellRange r = ref(cell);
        expected.set(r.firstRow, r.firstCol, std::move(v));
    };
    put("B1", num(1));
    put("C1", num(2));
    put("B3", num(3));
    put("C3", {});
    put("B4", num(4));
    put("C4", text("t"));
    put("B5", {});
    put("C5", num(5));
    put("A6", num(6));
    put("B6", num(7));
    put("A7", num(8));
    put("B8", num(9));
    expectSameBlock(b.readRange(ref("A1:G8")), expected);
    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet("Input");
    expectSameBlock(fresh.readRange(ref("A1:G8")), expected);
}

// A block's wrapped area joins the merged cells a sheet has (their count
// follows), its number formats go in as styles, and a sheet with widths of
// its own keeps them, whatever widths the block asks for.
TEST(WorkbookWriter, ALaidOutBlockJoinsTheSheetsMergesAndKeepsItsWidths) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    const std::string cols =
        std::regex_replace(entry(path, "xl/worksheets/sheet1.xml"),
                           std::regex("^[\\s\\S]*(<cols>.*</cols>)[\\s\\S]*$"), "$1");
    BlockFormat format;
    format.parts = {{{1, 1, 1, 1}, "0"}};
    format.wrapped = {{2, 3, 1, 2}};
    format.columnWidths = {30, 30, 30};
    b.writeRange(ref("A8:C9"), block(2, 3, {num(4), text("a paragraph")}), format);

    const std::string sheet = entry(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<mergeCells count=\"2\"><mergeCell ref=\"D5:E6\"/><mergeCell "
                         "ref=\"B8:C9\"/></mergeCells>"),
              std::string::npos);
    EXPECT_NE(sheet.find(cols), std::string::npos);
    EXPECT_EQ(sheet.find("<cols>"), sheet.rfind("<cols>"));  // one, the sheet's own
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet1.xml", "A8"), "0");
    EXPECT_EQ(formatOfCell(path, "xl/worksheets/sheet1.xml", "B8"), "0.000");
    // Every cell of the area wraps from the top, the empty ones too.
    for (const char* cell : {"B8", "C8", "B9", "C9"})
        EXPECT_NE(xfOfCell(path, "xl/worksheets/sheet1.xml", cell)
                      .find("<alignment wrapText=\"1\" vertical=\"top\"/>"),
                  std::string::npos)
            << cell;
    EXPECT_EQ(xfOfCell(path, "xl/worksheets/sheet1.xml", "A9").find("wrapText"), std::string::npos);
    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet("Input");
    expectSameBlock(fresh.readRange(ref("A8:C9")), block(2, 3, {num(4), text("a paragraph")}));
}

struct Refusal {
    const char* name;
    const char* fixture;
    const char* sheet;
    const char* range;
    const char* message;
    std::function<void(ScratchDir&, const std::string&)> prepare;
    std::function<void(const std::string&)> beforeOpening = {};
};

TEST(WorkbookWriter, RefusalsLeaveTheFileAsItWas) {
    const auto noop = [](ScratchDir&, const std::string&) {};
    const std::vector<Refusal> cases = {
        {"cuts merged cells", "handmade.xlsx", "Input", "D4:E5", "merged cells D5:E6", noop},
        // A merge inside the rectangle would hide all but its first cell.
        {"covers merged cells", "handmade.xlsx", "Input", "C4:F7",
         "The range C4:F7 covers the merged cells D5:E6", noop},
        {"cuts a shared formula", "handmade.xlsx", "Input", "A5:B5", "shared formula range A4:A5",
         noop},
        {"overlaps a table", "openpyxl.xlsx", "Table", "B3:C4", "table 'Tbl'", noop},
        {"Excel lock file", "handmade.xlsx", "Input", "H1", "open in another spreadsheet program",
         [](ScratchDir& d, const std::string&) { testing::writeAll(d / "~$handmade.xlsx", "x"); }},
        {"LibreOffice lock file", "handmade.xlsx", "Input", "H1",
         "lock file '.~lock.handmade.xlsx#'",
         [](ScratchDir& d, const std::string&) {
             testing::writeAll(d / ".~lock.handmade.xlsx#", "x");
         }},
        {"read-only file", "handmade.xlsx", "Input", "H1", "read-only",
         [](ScratchDir&, const std::string& p) { ::chmod(p.c_str(), 0444); }},
#ifndef _WIN32  // a Windows folder is not made read-only by its attributes
        {"read-only folder", "handmade.xlsx", "Input", "H1", "read-only",
         [](ScratchDir& d, const std::string&) { ::chmod(d.path().c_str(), 0555); }},
#endif
        {"changed on disk", "handmade.xlsx", "Input", "H1", "changed on disk",
         [](ScratchDir&, const std::string& p) {
             testing::writeAll(p, testing::readAll(testing::fixture("openpyxl.xlsx").string()));
         }},
        {"ods book", "calc.ods", "Values", "A1", "Choose a new book or an .xlsx workbook", noop},
        {"content types nested past the limit", "handmade.xlsx", "Input", "H1",
         "part '[Content_Types].xml' of 'handmade.xlsx' nests its elements more than", noop,
         [](const std::string& p) {
             std::string types = entry(p, "[Content_Types].xml");
             std::string deep;
             for (int i = 0; i < files::kMaxXmlDepth; ++i) deep += "<x>";
             for (int i = 0; i < files::kMaxXmlDepth; ++i) deep += "</x>";
             types.insert(types.rfind("</Types>"), deep);
             testing::replaceEntries(p, {{"[Content_Types].xml", types}});
         }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.copy(c.fixture);
        if (c.beforeOpening) c.beforeOpening(path);
        FilesBackend b;
        b.openFile(path);
        b.activateSheet(c.sheet);
        const CellRange r = ref(c.range);
        const DenseValueBlock shown = b.readRange(r);
        c.prepare(dir, path);
        const std::string bytes = testing::readAll(path);
        DenseValueBlock values(r.lastRow - r.firstRow + 1, r.lastCol - r.firstCol + 1);
        values.set(1, 1, text("new"));
        try {
            b.writeRange(r, values, "0.000");
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_TRUE(testing::readAll(path) == bytes) << "the file changed";
        expectSameBlock(b.readRange(r), shown);
        ::chmod(dir.path().string().c_str(), 0755);
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(dir.path()), {}),
            std::count_if(std::filesystem::directory_iterator(dir.path()), {}, [](const auto& e) {
                return e.path().string().find(".rankora-") == std::string::npos;
            }));
    }
    // A delimited book is read-only too.
    ScratchDir dir;
    testing::writeAll(dir / "t.csv", "a,b\n");
    FilesBackend b;
    b.openFile(dir / "t.csv");
    EXPECT_TRUE(b.isReadOnly("t.csv"));
    EXPECT_THROW(b.writeRange(ref("A1"), block(1, 1, {num(1)}), "0.000"), Error);
}

// The picture goes into the drawing of the sheet written, in the same save
// as the cells: a new drawing where the sheet has none, in the place the
// schema gives it among the sheet's elements, or one more anchor in the
// drawing the sheet has. Every other part stays byte for byte.
TEST(WorkbookWriter, APictureBesideTheBlockJoinsTheSheetsDrawing) {
    struct Case {
        const char* name;
        const char* fixture;  // empty: a libxlsxwriter book with a chart on "Data"
        const char* sheet;    // empty: a new sheet
        const char* range;
        std::vector<std::string> changed;
        const char* sheetPart;
        const char* drawingElement;  // as the sheet XML holds it, and what follows it
        const char* drawingPart;
        const char* imageRel;  // the drawing's relationship to the image
        std::uint32_t shapeId;
    };
    const std::vector<Case> cases = {
        {"new sheet",
         "handmade.xlsx",
         "",
         "B2:C3",
         {"+xl/drawings/_rels/drawing1.xml.rels", "+xl/drawings/drawing1.xml",
          "+xl/media/image1.png", "+xl/worksheets/_rels/sheet3.xml.rels",
          "+xl/worksheets/sheet3.xml", "[Content_Types].xml", "xl/_rels/workbook.xml.rels",
          "xl/styles.xml", "xl/workbook.xml"},
         "xl/worksheets/sheet3.xml",
         "<drawing r:id=\"rId1\"/></worksheet>",
         "xl/drawings/drawing1.xml",
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "image\" Target=\"../media/image1.png\"",
         2},
        {"sheet with a table and no relationships namespace",
         "openpyxl.xlsx",
         "Table",
         "D1:E2",
         {"+xl/drawings/_rels/drawing2.xml.rels", "+xl/drawings/drawing2.xml",
          "+xl/media/image1.png", "[Content_Types].xml", "xl/styles.xml",
          "xl/worksheets/_rels/sheet2.xml.rels", "xl/worksheets/sheet2.xml"},
         "xl/worksheets/sheet2.xml",
         "<drawing xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships\" r:id=\"rId2\"/><tableParts",
         "xl/drawings/drawing2.xml",
         "Target=\"../media/image1.png\"",
         2},
        {"prefixed sheet",
         "prefixed.xlsx",
         "Input",
         "H1:I2",
         {"+xl/drawings/_rels/drawing1.xml.rels", "+xl/drawings/drawing1.xml",
          "+xl/media/image1.png", "+xl/worksheets/_rels/sheet1.xml.rels", "[Content_Types].xml",
          "xl/styles.xml", "xl/workbook.xml" /* recalculation on load */,
          "xl/worksheets/sheet1.xml"},
         "xl/worksheets/sheet1.xml",
         "footer=\"0.3\"/><x:drawing r:id=\"rId1\"/></x:worksheet>",
         "xl/drawings/drawing1.xml",
         "Target=\"../media/image1.png\"",
         2},
        {"sheet with a chart",
         "",
         "Data",
         "L1:M2",
         {"+xl/media/image1.png", "[Content_Types].xml", "xl/drawings/_rels/drawing1.xml.rels",
          "xl/drawings/drawing1.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"},
         "xl/worksheets/sheet1.xml",
         "<drawing r:id=\"rId1\"/>",
         "xl/drawings/drawing1.xml",
         "Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "image\" Target=\"../media/image1.png\"",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string path = dir / "book.xlsx";
        if (*c.fixture)
            path = dir.copy(c.fixture);
        else
            testing::writeBookWithChart(path);
        const std::string before = dir / "before.xlsx";
        std::filesystem::copy_file(path, before);

        FilesBackend b;
        b.openFile(path);
        if (*c.sheet)
            b.activateSheet(c.sheet);
        else
            b.addSheetLast();
        const CellRange r = ref(c.range);
        const DenseValueBlock values = block(2, 2, {text("report"), num(1.5), {}, num(2)});
        const SheetPicture picture = pictureAt(r.lastCol + 1, r.firstRow);
        b.writeRangeWithPicture(r, values, "0.000", picture);

        EXPECT_EQ(changedParts(before, path), c.changed);
        const auto parts = zipEntries(path);
        EXPECT_TRUE(parts.at("xl/media/image1.png").data == picture.png);
        const std::string sheet = parts.at(c.sheetPart).data;
        EXPECT_NE(sheet.find(c.drawingElement), std::string::npos) << sheet;
        EXPECT_EQ(std::regex_search(sheet, std::regex("drawing r:id[^<]*<[^>]*drawing r:id")),
                  false);
        const std::string drawing = parts.at(c.drawingPart).data;
        const std::string anchor = drawing.substr(drawing.rfind("<xdr:oneCellAnchor"));
        EXPECT_NE(anchor.find("<xdr:col>" + std::to_string(picture.col - 1) +
                              "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
                              std::to_string(picture.row - 1) + "</xdr:row>"),
                  std::string::npos)
            << anchor;
        EXPECT_NE(anchor.find("<xdr:ext cx=\"1143000\" cy=\"857250\"/>"), std::string::npos);
        EXPECT_NE(anchor.find("id=\"" + std::to_string(c.shapeId + (*c.fixture ? 0 : 1)) +
                              "\" name=\"Critical-difference diagram\" descr=\"Groups &amp; "
                              "their &quot;mean ranks&quot;\""),
                  std::string::npos)
            << anchor;
        const std::string drawingRels = parts.at(files::relsPartName(c.drawingPart)).data;
        EXPECT_NE(drawingRels.find(c.imageRel), std::string::npos) << drawingRels;
        EXPECT_NE(parts.at("[Content_Types].xml").data.find("<Default Extension=\"png\""),
                  std::string::npos);

        // The cells read back, in this run and from the file.
        expectSameBlock(b.readRange(r), values);
        FilesBackend fresh;
        fresh.openFile(path);
        fresh.activateSheet(b.activeSheet());
        expectSameBlock(fresh.readRange(r), values);
    }
}

// A report written again over its rectangle brings its diagram again: the
// earlier picture at that cell is replaced, with its image, while a picture
// elsewhere (and the chart) stays.
TEST(WorkbookWriter, APictureSavedAgainAtItsCellReplacesTheEarlierOne) {
    ScratchDir dir;
    const std::string path = dir / "book.xlsx";
    testing::writeBookWithChart(path);
    FilesBackend b;
    b.openFile(path);
    const DenseValueBlock values = block(1, 1, {num(1)});
    SheetPicture first = pictureAt(12, 1);
    b.writeRangeWithPicture(ref("K1"), values, "0.000", first);
    SheetPicture elsewhere = pictureAt(12, 30);
    b.writeRangeWithPicture(ref("K30"), values, "0.000", elsewhere);
    SheetPicture again = pictureAt(12, 1);
    again.png = testing::tinyPng(8, 8);
    b.writeRangeWithPicture(ref("K1"), values, "0.000", again);

    const auto parts = zipEntries(path);
    std::vector<std::string> media;
    for (const auto& [name, e] : parts)
        if (name.rfind("xl/media/", 0) == 0) media.push_back(name);
    EXPECT_EQ(media, (std::vector<std::string>{"xl/media/image2.png", "xl/media/image3.png"}));
    EXPECT_TRUE(parts.at("xl/media/image3.png").data == again.png);
    const std::string drawing = parts.at("xl/drawings/drawing1.xml").data;
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = drawing.find(what); at != std::string::npos;
             at = drawing.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<xdr:oneCellAnchor"), 2u) << drawing;
    EXPECT_EQ(count("<xdr:graphicFrame"), 1u) << "the chart stays";
    const std::string rels = parts.at("xl/drawings/_rels/drawing1.xml.rels").data;
    EXPECT_EQ(rels.find("image1.png"), std::string::npos) << rels;
}

TEST(WorkbookWriter, AnInterruptedWriteLeavesTheOriginal) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    const std::string bytes = testing::readAll(path);
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    files::testing::failWritesAfter(1000);
    try {
        b.writeRange(ref("A1"), block(1, 1, {num(99)}), "0.000");
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
#ifdef _WIN32
        // The system's words for ERROR_DISK_FULL: Windows' or Wine's.
        EXPECT_TRUE(
            std::regex_search(e.what(), std::regex("not enough space on the disk|Disk full")))
            << e.what();
#else
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
#endif
        EXPECT_NE(std::string(e.what()).find("left as it was"), std::string::npos) << e.what();
    }
    files::testing::failWritesAfter(-1);
    EXPECT_TRUE(testing::readAll(path) == bytes) << "the file changed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_EQ(b.readRange(ref("A1")).at(1, 1), text("row"));
    // Nothing of the failed attempt lingers: the next write goes through.
    b.writeRange(ref("A1"), block(1, 1, {num(99)}), "0.000");
    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet("Input");
    EXPECT_EQ(fresh.readRange(ref("A1")).at(1, 1), num(99));
}

TEST(WorkbookWriter, NewBookIsSavedWhereTheCallerSays) {
    ScratchDir dir;
    FilesBackend b;
    b.openFile(testing::fixture("calc.ods").string());
    b.addBook();
    EXPECT_EQ(b.activeBook(), "Book1");
    EXPECT_TRUE(b.isNewBook("book1"));
    EXPECT_EQ(b.sheets().size(), 1u);
    EXPECT_EQ(b.addSheetLast(), "Sheet2");
    const DenseValueBlock values =
        block(2, 2, {text("T2: 1.5"), num(0.25), {}, CellValue::makeInteger(3)});
    try {
        b.writeRange(ref("B2:C3"), values, "0.000");
        ADD_FAILURE() << "written without a file name";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("no file name"), std::string::npos) << e.what();
    }
    EXPECT_THROW(b.setNewBookPath("Book1", dir / "out.ods"), Error);
    EXPECT_THROW(b.setNewBookPath("Book1", (dir.path() / "missing" / "out.xlsx").string()), Error);
    EXPECT_THROW(b.setNewBookPath("calc.ods", dir / "out.xlsx"), Error);
    testing::writeAll(dir / "taken.xlsx", "keep");
    EXPECT_THROW(b.setNewBookPath("Book1", dir / "taken.xlsx"), Error);

    b.setNewBookPath("Book1", dir / "out.xlsx");
    b.writeRange(ref("B2:C3"), values, "0.000");
    EXPECT_EQ(b.books(), (std::vector<std::string>{"calc.ods", "out.xlsx"}));
    EXPECT_FALSE(b.isNewBook("out.xlsx"));
    EXPECT_EQ(b.bookPath("out.xlsx"), std::filesystem::canonical(dir / "out.xlsx").string());

    FilesBackend fresh;
    fresh.openFile(dir / "out.xlsx");
    ASSERT_EQ(fresh.sheets().size(), 2u);
    EXPECT_EQ(fresh.activeSheet(), "Sheet2");
    expectSameBlock(fresh.readRange(ref("B2:C3")), values);
    EXPECT_EQ(formatOfCell(dir / "out.xlsx", "xl/worksheets/sheet2.xml", "C2"), "0.000");
    EXPECT_EQ(formatOfCell(dir / "out.xlsx", "xl/worksheets/sheet2.xml", "B3"), "no cell");

    // Saved once, the book is updated in place like any other .xlsx.
    b.addSheetLast();
    b.writeRange(ref("A1"), block(1, 1, {num(1)}), "0.000");
    FilesBackend again;
    again.openFile(dir / "out.xlsx");
    EXPECT_EQ(again.sheets().size(), 3u);

    // An existing file is replaced only when the caller said so.
    b.addBook();
    b.setNewBookPath("Book2", dir / "late.xlsx");
    testing::writeAll(dir / "late.xlsx", "appeared meanwhile");
    EXPECT_THROW(b.writeRange(ref("A1"), block(1, 1, {num(1)}), "0.000"), Error);
    EXPECT_TRUE(testing::readAll(dir / "late.xlsx") == "appeared meanwhile");
    b.setNewBookPath("Book2", dir / "taken.xlsx", true);
    b.writeRange(ref("A1"), block(1, 1, {num(1)}), "0.000");
    EXPECT_EQ(b.activeBook(), "taken.xlsx");
    FilesBackend replaced;
    replaced.openFile(dir / "taken.xlsx");
    EXPECT_EQ(replaced.readRange(ref("A1")).at(1, 1), num(1));
}

TEST(WorkbookWriter, SheetNamesFollowTheSpreadsheetsRules) {
    FilesBackend b;
    b.addBook();
    EXPECT_EQ(b.addSheetLast(), "Sheet2");
    b.renameActiveSheet("Results");
    EXPECT_EQ(b.addSheetLast(), "Sheet2");  // the first free number
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "empty"},
        {std::string(32, 'x'), "at most 31"},
        {"a/b", "cannot contain"},
        {"a[1]", "cannot contain"},
        {"what?", "cannot contain"},
        {"'quoted", "apostrophe"},
        {"quoted'", "apostrophe"},
        {"RESULTS", "taken"},
        {"sheet1", "taken"},
    };
    for (const auto& [name, message] : refused) {
        SCOPED_TRACE(name);
        try {
            b.renameActiveSheet(name);
            ADD_FAILURE() << "renamed";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(b.activeSheet(), "Sheet2");
    }
    b.renameActiveSheet(std::string(31, 'y'));
    b.renameActiveSheet("sheet2");  // its own name in other letters
    EXPECT_EQ(b.activeSheet(), "sheet2");

    // Sheets stored in a file keep their names: formulas refer to them.
    ScratchDir dir;
    FilesBackend f;
    f.openFile(dir.copy("handmade.xlsx"));
    EXPECT_THROW(f.renameActiveSheet("Other"), Error);
    EXPECT_EQ(f.activeSheet(), "Second");
}

}  // namespace
}  // namespace rankora

namespace rankora {
namespace {

TEST(WorkbookWriter, RefusesToRewriteACellFiledUnderAnotherRow) {
    // Found by fuzzing: row 3 holding the cell B6. Rewriting row 3 would drop
    // B6, which readers place in row 6.
    ScratchDir dir;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [name, e] : zipEntries(testing::fixture("openpyxl.xlsx").string()))
        entries.emplace_back(name, name == "xl/worksheets/sheet1.xml"
                                       ? testing::readAll(RANKORA_FUZZ_REGRESSIONS
                                                          "/parts-cell-filed-under-other-row.xml")
                                       : e.data);
    const std::string path = dir / "odd.xlsx";
    testing::writeAll(path, testing::makeZip(entries));
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Data");
    EXPECT_EQ(b.readRange(ref("B6")).at(1, 1), num(-3));
    const std::string bytes = testing::readAll(path);
    try {
        b.writeRange(ref("A3:B3"), block(1, 2, {num(1), num(2)}), "0.000");
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("B6 is filed under row 3"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(testing::readAll(path) == bytes);
    // Rows the block does not touch are copied as they are.
    b.writeRange(ref("A1:B1"), block(1, 2, {num(1), num(2)}), "0.000");
    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet("Data");
    EXPECT_EQ(fresh.readRange(ref("B6")).at(1, 1), num(-3));
}

}  // namespace
}  // namespace rankora

namespace rankora {
namespace {

// Rows away from the block are copied without being parsed: blocks before,
// among, between and after the rows of a sheet land where they belong, and
// a shared formula far above the block still refuses a block that cuts it.
TEST(WorkbookWriter, RowsAwayFromTheBlockAreCopiedAsTheyAre) {
    // Rows 3, 6, 9, ... 600 with cells in A, B and D; a shared formula in
    // D30 reaching down to D500; the namespace prefixed.
    std::string rows;
    for (int r = 3; r <= 600; r += 3) {
        const std::string n = std::to_string(r);
        rows += "<x:row r=\"" + n + "\" spans='1:4'><x:c r=\"A" + n + "\"><x:v>" + n +
                "</x:v></x:c><x:c r=\"B" + n +
                "\" t=\"inlineStr\"><x:is><x:t>a&gt;b</x:t></x:is></x:c>";
        if (r == 30)
            rows +=
                "<x:c r=\"D30\"><x:f t=\"shared\" ref=\"D30:D500\" "
                "si=\"0\">A30*2</x:f><x:v>60</x:v></x:c>";
        rows += "</x:row>";
    }
    const std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:dimension ref=\"A3:D600\"/><x:sheetData>" +
        rows +
        "</x:sheetData><x:pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.3\" footer=\"0.3\"/></x:worksheet>";
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [name, e] : zipEntries(testing::fixture("openpyxl.xlsx").string()))
        entries.emplace_back(name, name == "xl/worksheets/sheet1.xml" ? sheet : e.data);
    const std::string book = testing::makeZip(entries);
    for (const char* at : {"A1:C2", "C1:E4", "A100:C104", "E200:F200", "B599:C603", "A700:B701"}) {
        SCOPED_TRACE(at);
        ScratchDir dir;
        const std::string path = dir / "rows.xlsx";
        testing::writeAll(path, book);
        const CellRange r = ref(at);
        DenseValueBlock values(r.lastRow - r.firstRow + 1, r.lastCol - r.firstCol + 1);
        for (std::int32_t i = 1; i <= values.rows(); ++i)
            values.set(i, 1, text("w" + std::to_string(i)));
        const CellRange all = ref("A1:F705");
        DenseValueBlock expected;
        {
            FilesBackend b;
            b.openFile(path);
            b.activateSheet("Data");
            expected = b.readRange(all);
            b.writeRange(r, values, "0.000");
        }
        for (std::int32_t row = r.firstRow; row <= r.lastRow; ++row)
            for (std::int32_t col = r.firstCol; col <= r.lastCol; ++col)
                expected.set(row, col, values.at(row - r.firstRow + 1, col - r.firstCol + 1));
        FilesBackend fresh;
        fresh.openFile(path);
        fresh.activateSheet("Data");
        expectSameBlock(fresh.readRange(all), expected);
        const std::string part = entry(path, "xl/worksheets/sheet1.xml");
        // The rows before the block, and those after it, are the same bytes.
        const std::size_t data = sheet.find("<x:sheetData>");
        const auto rowAt = [&](std::int32_t row) {
            const std::size_t p = sheet.find("<x:row r=\"" + std::to_string(row) + "\"");
            return p == std::string::npos ? sheet.find("</x:sheetData>") : p;
        };
        const std::size_t before = rowAt((r.firstRow + 2) / 3 * 3);
        const std::size_t after = rowAt((r.lastRow + 3) / 3 * 3 + 3);
        EXPECT_NE(part.find(sheet.substr(data, before - data)), std::string::npos);
        EXPECT_NE(part.find(sheet.substr(after)), std::string::npos);
    }
    // The shared formula D30:D500, its cell far above the block.
    ScratchDir dir;
    const std::string path = dir / "rows.xlsx";
    testing::writeAll(path, book);
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Data");
    try {
        b.writeRange(ref("C400:D400"), block(1, 2, {num(1), num(2)}), "0.000");
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cuts the shared formula range D30:D500"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(testing::readAll(path) == book);
}

// Sheets that once made the writer and the reader disagree: a block written
// into them reads back, and every other cell stays where it was.
// A large block with few values writes those values, and over an existing
// sheet clears only the cells that were there: every cell of the rectangle
// ends empty or written either way.
TEST(WorkbookWriter, OnlyCellsThatHoldSomethingAreWritten) {
    const auto cellsIn = [](const std::string& xml) {
        static const std::regex cell("<c[ >]");
        return std::distance(std::sregex_iterator(xml.begin(), xml.end(), cell),
                             std::sregex_iterator());
    };
    DenseValueBlock values(300, 300);
    values.set(2, 2, text("x"));
    values.set(300, 1, num(1));
    values.set(1, 300, num(2));
    // A new sheet.
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    // Without its merged cells, which the rectangle below would cover.
    std::string input = entry(path, "xl/worksheets/sheet1.xml");
    const std::size_t merges = input.find("<mergeCells");
    input.erase(merges, input.find("</mergeCells>") + 13 - merges);
    testing::replaceEntries(path, {{"xl/worksheets/sheet1.xml", input}});
    {
        FilesBackend b;
        b.openFile(path);
        b.addSheetLast();
        b.writeRange(ref("A1:KN300"), values, "0.000");
    }
    const auto parts = zipEntries(path);
    std::string added;
    for (const auto& [name, e] : parts)
        if (name.rfind("xl/worksheets/", 0) == 0 && e.data.size() < 4000 &&
            e.data.find("KN1") != std::string::npos)
            added = e.data;
    EXPECT_EQ(cellsIn(added), 3) << added;
    // Over the rectangle of a sheet with cells in it.
    const std::string before = entry(path, "xl/worksheets/sheet1.xml");
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    b.writeRange(ref("A1:KN300"), values, "0.000");
    const std::string after = entry(path, "xl/worksheets/sheet1.xml");
    EXPECT_LE(cellsIn(after), cellsIn(before) + 2);
    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet("Input");
    expectSameBlock(fresh.readRange(ref("A1:KN300")), values);
}

// A block that would make a workbook our reader refuses is refused before a
// byte is written, naming the size; counted, never built.
TEST(WorkbookWriter, ABlockBeyondWhatTheReaderTakesIsRefusedBeforeWriting) {
    class Repeated final : public ValueBlock {
      public:
        Repeated(std::int32_t n, CellValue v) : n_(n), v_(std::move(v)) {}
        std::int32_t rows() const override { return n_; }
        std::int32_t cols() const override { return n_; }
        CellValue at(std::int32_t, std::int32_t) const override { return v_; }

      private:
        std::int32_t n_;
        CellValue v_;
    };
    struct Case {
        const char* name;
        Repeated values;
        const char* range;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"too many bytes", Repeated(2000, text(std::string(300, 'x'))), "A1:BXX2000",
         "and this program reads no workbook larger than 1024 MiB; nothing was written"},
        {"too many cells", Repeated(8000, num(1)), "A1:KUR8000",
         "cells into 'handmade.xlsx', more than this program reads from one workbook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.copy("handmade.xlsx");
        const std::string bytes = testing::readAll(path);
        FilesBackend b;
        b.openFile(path);
        b.activateSheet("Input");
        try {
            b.writeRange(ref(c.range), c.values, "0.000");
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_TRUE(std::regex_search(e.what(),
                                          std::regex("at least [0-9]+ MiB|more than [0-9]+ cells")))
                << e.what();
        }
        EXPECT_TRUE(testing::readAll(path) == bytes);
    }
}

// With cells on demand, a report on a new sheet reads no cell of the book:
// a sheet whose XML is broken is not found so, and is copied as it was,
// compressed bytes and all; a sheet read later is read from the file as it
// was opened, and refused once the file has changed.
TEST(WorkbookWriter, ANewSheetWithCellsOnDemandReadsNoOtherSheet) {
    ScratchDir dir;
    const std::string path = dir / "book.xlsx";
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    testing::writeAll(
        path, testing::xlsxPackage(
                  {"<worksheet xmlns=\"" + ns +
                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>"
                       "</worksheet>",
                   "<worksheet xmlns=\"" + ns + "\"><sheetData><row><c><v>1</v></row>"}));
    {
        FilesBackend eager;
        EXPECT_THROW(eager.openFile(path), Error);
    }
    const auto before = zipEntries(path);
    FilesBackend b;
    b.setCellsOnDemand(true);
    b.openFile(path);
    b.addSheetLast();
    b.writeRange(ref("A1"), block(1, 1, {num(2)}), "0.000");
    const auto after = zipEntries(path);
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
        EXPECT_TRUE(after.at(part).raw == before.at(part).raw) << part;
    b.activateSheet("S1");
    EXPECT_EQ(b.readRange(ref("A1")).ref(1, 1), num(7));
    b.activateSheet("S2");
    EXPECT_THROW(b.usedRange(), Error);

    FilesBackend later;
    later.setCellsOnDemand(true);
    later.openFile(path);
    testing::writeAll(path, testing::readAll(path) + " ");  // another program saves it
    EXPECT_THROW(later.usedRange(), WorkbookChangedError);
}

// With cells on demand, a sheet written into is read for the rows the
// caller looks at: what the reads show and the book written are what a
// whole read gives, whether a formula lies inside those rows, far below
// them or nowhere (a formula asks the spreadsheet to recalculate), and
// whether the rows carry their numbers or not (then the sheet is read whole).
TEST(WorkbookWriter, ASheetReadForSomeRowsWritesAsOneReadWhole) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    struct Case {
        const char* name;
        bool numbered;
        std::int32_t formulaRow;  // 0: none
    };
    for (const Case& c : std::vector<Case>{{"formula far below", true, 9000},
                                           {"formula among the rows read", true, 5001},
                                           {"no formula", true, 0},
                                           {"rows without numbers", false, 9000}}) {
        SCOPED_TRACE(c.name);
        std::string rows;
        for (std::int32_t r = 1; r <= 9000; ++r) {
            const std::string n = std::to_string(r);
            rows += (c.numbered ? "<row r=\"" + n + "\">" : std::string("<row>")) + "<c r=\"A" + n +
                    "\"><v>" + n + "</v></c>" +
                    (r == c.formulaRow ? "<c r=\"C" + n + "\"><f>A1*2</f><v>2</v></c>" : "") +
                    "</row>";
        }
        const std::string book = testing::xlsxPackage(
            {"<worksheet xmlns=\"" + ns + "\"><sheetData>" + rows + "</sheetData></worksheet>"});
        const auto run = [&](bool onDemand, std::vector<DenseValueBlock>& seen) {
            ScratchDir dir;
            const std::string path = dir / "book.xlsx";
            testing::writeAll(path, book);
            FilesBackend b;
            b.setCellsOnDemand(onDemand);
            b.openFile(path);
            b.activateSheet("S1");
            seen.push_back(b.readRange(ref("A4999:C5010")));
            b.writeRange(ref("B5000:C5001"), block(2, 2, {num(1), num(2), text("t"), {}}), "0.000");
            seen.push_back(b.readRange(ref("A4999:C5002")));
            seen.push_back(b.readRange(ref("A8999:C9000")));
            seen.push_back(b.readRange(ref("A1:C3")));
            std::map<std::string, std::string> parts;
            for (const auto& [name, e] : zipEntries(path)) parts[name] = e.data;
            return parts;
        };
        std::vector<DenseValueBlock> whole, some;
        const auto wholeParts = run(false, whole);
        EXPECT_TRUE(run(true, some) == wholeParts);
        ASSERT_EQ(some.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) expectSameBlock(some[i], whole[i]);
        EXPECT_EQ(wholeParts.at("xl/workbook.xml").find("fullCalcOnLoad") != std::string::npos,
                  c.formulaRow != 0);
    }
    // A row far from the block is not parsed at all: one a whole read refuses
    // is copied as it was.
    ScratchDir dir;
    const std::string path = dir / "book.xlsx";
    testing::writeAll(
        path, testing::xlsxPackage({"<worksheet xmlns=\"" + ns +
                                    "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                    "<row r=\"8000\"><c r=\"A8000\"><v>1</v></c></row>"
                                    "<row r=\"9000\"><c r=\"A9000\" t=\"odd\"><v>2</v></c></row>"
                                    "</sheetData></worksheet>"}));
    {
        FilesBackend eager;
        EXPECT_THROW(eager.openFile(path), Error);
    }
    FilesBackend b;
    b.setCellsOnDemand(true);
    b.openFile(path);
    b.activateSheet("S1");
    EXPECT_EQ(b.readRange(ref("A1")).ref(1, 1), num(1));
    b.writeRange(ref("B1"), block(1, 1, {num(3)}), "0.000");
    EXPECT_NE(entry(path, "xl/worksheets/sheet1.xml")
                  .find("<row r=\"9000\"><c r=\"A9000\" t=\"odd\"><v>2</v></c></row>"),
              std::string::npos);
}

// A part the save copies as it is, whose header claims more data than the
// file holds, is named in one clear line; the book stays as it was.
TEST(WorkbookWriter, APartThatRunsPastTheFileIsNamed) {
    ScratchDir dir;
    const std::string sound = dir / "sound.xlsx";
    testing::writeAll(
        sound,
        testing::xlsxPackage(
            {R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"}));
    std::vector<std::pair<std::string, std::string>> entries;
    const auto parts = zipEntries(sound);
    for (const std::string& name : testing::zipOrder(sound))
        entries.emplace_back(name, parts.at(name).data);
    entries.emplace_back("docProps/extra.xml", "<extra>" + std::string(3000, 'x') + "</extra>");
    const std::string path = dir / "lies.xlsx";
    testing::writeAll(path, testing::storedZip(entries, 100000));
    const std::string bytes = testing::readAll(path);
    FilesBackend b;
    b.openFile(path);
    try {
        b.writeRange(ref("A1"), block(1, 1, {num(1)}), "0.000");
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "The workbook 'lies.xlsx' is damaged: its part 'docProps/extra.xml' "
                     "cannot be copied (its data ends before the size its header gives); "
                     "nothing was written");
    }
    EXPECT_TRUE(testing::readAll(path) == bytes);
}

// Nor is a sheet added to a book that holds as many as the reader takes.
TEST(WorkbookWriter, ASheetBeyondWhatTheReaderTakesIsRefused) {
    std::string sheets;
    for (std::size_t i = 1; i <= files::kMaxSheets; ++i)
        sheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) +
                  "\" r:id=\"rId1\"/>";
    const std::string book = testing::xlsxPackage(
        {R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"},
        sheets);
    files::ZipReader zip = files::ZipReader::openMemory(book.data(), book.size(), "full.xlsx");
    const DenseValueBlock values = block(1, 1, {num(1)});
    files::SheetWrite w;
    w.newSheets = {"New"};
    w.sheet = "New";
    w.range = ref("A1");
    w.values = &values;
    try {
        files::updateXlsx(zip, w);
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("'full.xlsx' would have 10001 sheets, more than the "
                                             "10000 this program reads from one workbook"),
                  std::string::npos)
            << e.what();
    }
    w.sheet = "S2";  // into a sheet it has
    w.newSheets.clear();
    EXPECT_NO_THROW(files::updateXlsx(zip, w));
}

// A worksheet part in UTF-16 takes UTF-8 text only after it is transcoded
// whole; a part in an encoding we do not write is refused.
TEST(WorkbookWriter, AUtf16SheetIsTranscodedNeverMixed) {
    const auto utf16 = [](const std::string& utf8, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        const auto put = [&](std::uint32_t u) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        };
        for (std::size_t i = 0; i < utf8.size();) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            std::uint32_t cp = c;
            std::size_t n = 1;
            if (c >= 0xF0)
                cp = c & 0x07, n = 4;
            else if (c >= 0xE0)
                cp = c & 0x0F, n = 3;
            else if (c >= 0xC0)
                cp = c & 0x1F, n = 2;
            for (std::size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            i += n;
            if (cp >= 0x10000) {
                put(0xD800 + ((cp - 0x10000) >> 10));
                put(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                put(cp);
            }
        }
        return out;
    };
    const auto declared = [](std::string xml, const std::string& encoding) {
        const std::size_t q = xml.find("UTF-8");
        return xml.replace(q, 5, encoding);
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> encode;
        const char* refusal;  // nullptr: written
    };
    const std::vector<Case> cases = {
        {"UTF-16LE", [&](const std::string& x) { return utf16(declared(x, "UTF-16"), false); },
         nullptr},
        {"UTF-16BE", [&](const std::string& x) { return utf16(declared(x, "UTF-16"), true); },
         nullptr},
        {"ISO-8859-1", [&](const std::string& x) { return declared(x, "ISO-8859-1"); },
         "is written in the encoding 'ISO-8859-1', which this program does not write into"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& [name, e] : zipEntries(testing::fixture("handmade.xlsx").string()))
            entries.emplace_back(name,
                                 name == "xl/worksheets/sheet1.xml" ? c.encode(e.data) : e.data);
        ScratchDir dir;
        const std::string path = dir / "wide.xlsx";
        testing::writeAll(path, testing::makeZip(entries));
        FilesBackend b;
        b.openFile(path);
        b.activateSheet("Input");
        const DenseValueBlock before = b.readRange(ref("A1:G8"));
        const std::string bytes = testing::readAll(path);
        const DenseValueBlock values =
            block(1, 2, {text("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E"), num(2.5)});
        if (c.refusal) {
            try {
                b.writeRange(ref("B7:C7"), values, "0.000");
                ADD_FAILURE() << "written";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            }
            EXPECT_TRUE(testing::readAll(path) == bytes);
            continue;
        }
        b.writeRange(ref("B7:C7"), values, "0.000");
        const std::string part = entry(path, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(part.find('\0'), std::string::npos);
        EXPECT_EQ(part.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u)
            << part.substr(0, 60);
        FilesBackend fresh;
        fresh.openFile(path);
        fresh.activateSheet("Input");
        DenseValueBlock expected = before;
        expected.set(7, 2, values.at(1, 1));
        expected.set(7, 3, values.at(1, 2));
        expectSameBlock(fresh.readRange(ref("A1:G8")), expected);
    }
}

TEST(WorkbookWriter, FuzzRegressionsReadBackAsWritten) {
    for (const auto& file : std::filesystem::directory_iterator(RANKORA_FUZZ_REGRESSIONS)) {
        if (file.path().string().find("/parts-") == std::string::npos) continue;
        SCOPED_TRACE(file.path().filename().string());
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& [name, e] : zipEntries(testing::fixture("openpyxl.xlsx").string()))
            entries.emplace_back(name, name == "xl/worksheets/sheet1.xml"
                                           ? testing::readAll(file.path().string())
                                           : e.data);
        ScratchDir dir;
        const std::string path = dir / "odd.xlsx";
        testing::writeAll(path, testing::makeZip(entries));
        FilesBackend b;
        b.openFile(path);
        b.activateSheet("Data");
        const DenseValueBlock before = b.readRange(ref("A1:H8"));
        try {
            b.writeRange(ref("B2:C4"), block(3, 2, {text("t"), {}, {}, {}, {}, num(2)}), "0.000");
        } catch (const Error&) {
            continue;  // refusing is fine; writing something else is not
        }
        FilesBackend fresh;
        fresh.openFile(path);
        fresh.activateSheet("Data");
        DenseValueBlock expected = before;
        for (std::int32_t r = 2; r <= 4; ++r)
            for (std::int32_t c = 2; c <= 3; ++c) expected.set(r, c, {});
        expected.set(2, 2, text("t"));
        expected.set(4, 3, num(2));
        expectSameBlock(fresh.readRange(ref("A1:H8")), expected);
    }
}

}  // namespace
}  // namespace rankora
