// Reading workbooks written by LibreOffice, openpyxl, libxlsxwriter and by
// hand, and refusing files that are not workbooks.

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>

#include "core/error.h"
#include "link/files/filesbackend.h"
#include "link/files/workbook.h"
#include "link/files/xmlutil.h"
#include "testutil.h"

namespace rankora {
namespace {

using testing::fixture;
using testing::ScratchDir;
using K = CellValue::Kind;

struct Expect {
    const char* sheet;
    const char* cell;
    K kind;
    double number;
    const char* text;
};

std::string describe(const CellValue& v) {
    return "kind " + std::to_string(static_cast<int>(v.kind)) + " number " +
           std::to_string(v.number) + " text '" + v.text + "'";
}

void expectCells(FilesBackend& b, const std::vector<Expect>& cells) {
    for (const Expect& e : cells) {
        SCOPED_TRACE(std::string(e.sheet) + "!" + e.cell);
        b.activateSheet(e.sheet);
        CellRange r;
        ASSERT_TRUE(files::parseRangeRef(e.cell, r));
        const CellValue v = b.readRange(r).at(1, 1);
        EXPECT_EQ(v.kind, e.kind) << describe(v);
        if (e.kind == K::Text || e.kind == K::Error)
            EXPECT_EQ(v.text, e.text);
        else
            EXPECT_NEAR(v.number, e.number, 1e-9) << describe(v);
    }
}

TEST(WorkbookReader, ExcelStylePackageWithEveryCellType) {
    // Relative targets (one through "./../"), rich and phonetic shared
    // strings, inline strings, cached formula results, a shared formula, rows
    // and cells without r, custom and built-in date formats, a chart sheet.
    for (const char* name : {"handmade.xlsx", "prefixed.xlsx"}) {
        SCOPED_TRACE(name);
        FilesBackend b;
        b.openFile(fixture(name).string());
        EXPECT_EQ(b.activeBook(), name);
        const auto sheets = b.sheets();
        ASSERT_EQ(sheets.size(), 3u);
        EXPECT_EQ(sheets[0].name, "Input");
        EXPECT_TRUE(sheets[1].worksheet);
        EXPECT_EQ(sheets[2].name, "Plot");
        EXPECT_FALSE(sheets[2].worksheet);
        EXPECT_EQ(b.activeSheet(), "Second");
        expectCells(b, {
                           {"Input", "A1", K::Text, 0, "row"},
                           {"Input", "B1", K::Text, 0, "Bold and plain"},
                           {"Input", "C1", K::Text, 0, "漢字"},
                           {"Input", "D1", K::Text, 0, "  12  "},
                           {"Input", "E1", K::Text, 0, "tab\tin_x0041_"},
                           {"Input", "A2", K::Number, 1, ""},
                           {"Input", "B2", K::Number, 2.5, ""},
                           {"Input", "C2", K::Date, 45352, ""},
                           {"Input", "D2", K::Date, 45352.5, ""},
                           {"Input", "E2", K::Number, 7, ""},  // "day" 0.0 is no date format
                           {"Input", "F2", K::Text, 0, "inline"},
                           {"Input", "A3", K::Number, 3.5, ""},
                           {"Input", "B3", K::Text, 0, "xy"},
                           {"Input", "C3", K::Logical, 1, ""},
                           {"Input", "D3", K::Error, 0, "#DIV/0!"},
                           {"Input", "E3", K::Date, 45352.25, ""},
                           {"Input", "F3", K::Empty, 0, ""},
                           {"Input", "B4", K::Number, 10, ""},
                           {"Input", "C4", K::Number, 11, ""},
                           {"Input", "A5", K::Number, 7, ""},
                           {"Input", "C5", K::Number, -0.001, ""},
                           {"Second", "B2", K::Number, 42, ""},
                       });
        b.activateSheet("input");
        const CellRange used = b.usedRange();
        EXPECT_EQ(files::rangeRef(used), "A1:F6");
        b.activateSheet("Plot");
        EXPECT_THROW(b.readRange({1, 1, 1, 1}), Error);
    }
}

TEST(WorkbookReader, OpenpyxlWorkbookWithAbsoluteTargets) {
    FilesBackend b;
    b.openFile(fixture("openpyxl.xlsx").string());
    const auto sheets = b.sheets();
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_FALSE(sheets[2].worksheet);
    EXPECT_EQ(sheets[3].name, "After");
    EXPECT_EQ(b.activeSheet(), "Table");
    expectCells(b,
                {
                    {"Data", "A1", K::Text, 0, "id"},
                    {"Data", "B2", K::Number, 1.5, ""},
                    {"Data", "C3", K::Number, 4.25, ""},
                    {"Data", "D3", K::Text, 0, "beta gamma"},
                    {"Data", "D4", K::Empty, 0, ""},
                    {"Data", "E1", K::Date, 45352.5, ""},
                    {"Data", "E2", K::Logical, 1, ""},
                    {"Data", "E3", K::Error, 0, "#DIV/0!"},
                    {"Data", "E4", K::Empty, 0, ""},  // a formula openpyxl wrote without its result
                    {"Data", "G1", K::Text, 0, "merged"},
                    {"Table", "B3", K::Number, 4, ""},
                    {"After", "A1", K::Text, 0, "after chart"},
                });
}

TEST(WorkbookReader, LibreOfficeXlsxAndOds) {
    for (const char* name : {"calc.xlsx", "calc.ods"}) {
        SCOPED_TRACE(name);
        FilesBackend b;
        b.openFile(fixture(name).string());
        ASSERT_EQ(b.sheets().size(), 2u);
        // A headless LibreOffice writes no view, so the first sheet is active.
        EXPECT_EQ(b.activeSheet(), "Values");
        expectCells(b, {
                           {"Values", "A1", K::Text, 0, "name"},
                           {"Values", "D1", K::Text, 0, "line1\nline  2"},
                           {"Values", "B2", K::Number, 1.25, ""},
                           {"Values", "C2", K::Number, 0.5, ""},
                           {"Values", "D2", K::Number, 3, ""},
                           {"Values", "A5", K::Text, 0, "rep"},
                           {"Values", "C5", K::Number, 7, ""},
                           {"Values", "D3", K::Number, 2.5, ""},
                           {"Values", "D4", K::Empty, 0, ""},
                           {"Values", "A6", K::Date, 45352, ""},
                           {"Values", "B6", K::Date, 0.5, ""},
                           {"Values", "C6", K::Logical, 1, ""},
                           {"Values", "D6", K::Error, 0, "#DIV/0!"},
                           {"Values", "B7", K::Text, 0, "merged"},
                           {"Values", "C7", K::Empty, 0, ""},
                           {"Values", "D7", K::Number, -0.001, ""},
                           {"Active", "A1", K::Text, 0, "here"},
                       });
        b.activateSheet("Values");
        // The million blank rows LibreOffice pads a sheet with are no part of it.
        EXPECT_EQ(files::rangeRef(b.usedRange()), "A1:D7");
    }
}

TEST(WorkbookReader, OdsRepeatedRowsAndColumnsWithContent) {
    const std::string content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"T\">"
        "<table:table-header-rows><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>h</text:p><office:annotation><text:p>comment</text:p></office:annotation>"
        "</table:table-cell></table:table-row></table:table-header-rows>"
        "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell/>"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
        "office:value=\"5\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row>"
        "</table:table><table:table table:name=\"U\"/></office:spreadsheet></office:body>"
        "</office:document-content>";
    const std::string settings =
        "<office:document-settings "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
        "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">U"
        "</config:config-item></office:settings></office:document-settings>";
    const std::string bytes =
        testing::makeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                          {"content.xml", content},
                          {"settings.xml", settings}});
    const files::Workbook wb = files::readWorkbookBytes(bytes, files::BookFormat::Ods, "t.ods");
    ASSERT_EQ(wb.sheets.size(), 2u);
    EXPECT_EQ(wb.active, 1u);
    const files::SheetData& d = wb.sheets[0].data;
    EXPECT_EQ(files::rangeRef(d.usedRange()), "A1:C4");
    EXPECT_EQ(d.cellCount(), 7u);
    EXPECT_EQ(d.at(1, 1).text, "h");
    EXPECT_EQ(d.at(4, 3).number, 5);
    EXPECT_TRUE(d.at(2, 1).isEmpty());
}

TEST(WorkbookReader, LibxlsxwriterWorkbook) {
    ScratchDir dir;
    const std::string path = dir / "xw.xlsx";
    {
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Numbers");
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd/mm/yyyy");
        worksheet_write_string(ws, 0, 0, "label", nullptr);
        worksheet_write_number(ws, 1, 0, 3.25, nullptr);
        worksheet_write_formula_num(ws, 2, 0, "=A2*2", nullptr, 6.5);
        worksheet_write_boolean(ws, 3, 0, 0, nullptr);
        lxw_datetime dt = {2024, 3, 1, 0, 0, 0};
        worksheet_write_datetime(ws, 4, 0, &dt, date);
        lxw_chartsheet* cs = workbook_add_chartsheet(wb, "Graph");
        lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
        chart_add_series(chart, nullptr, "=Numbers!$A$2:$A$3");
        chartsheet_set_chart(cs, chart);
        lxw_worksheet* last = workbook_add_worksheet(wb, "Last");
        worksheet_write_number(last, 0, 0, 1, nullptr);
        worksheet_activate(last);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    FilesBackend b;
    b.openFile(path);
    const auto sheets = b.sheets();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_FALSE(sheets[1].worksheet);
    EXPECT_EQ(b.activeSheet(), "Last");
    expectCells(b, {
                       {"Numbers", "A1", K::Text, 0, "label"},
                       {"Numbers", "A2", K::Number, 3.25, ""},
                       {"Numbers", "A3", K::Number, 6.5, ""},
                       {"Numbers", "A4", K::Logical, 0, ""},
                       {"Numbers", "A5", K::Date, 45352, ""},
                   });
}

TEST(WorkbookReader, DelimitedTextIsOneSheetOfTexts) {
    ScratchDir dir;
    const std::string path = dir / "my data.csv";
    testing::writeAll(path, "a;b;c\r\n1;;\"x;y\"\r\n");
    FilesBackend b;
    b.openFile(path);
    EXPECT_EQ(b.activeBook(), "my data.csv");
    EXPECT_EQ(b.activeSheet(), "my data");
    const DenseValueBlock v = b.readRange({1, 3, 1, 2});
    EXPECT_EQ(v.at(2, 1), testing::text("1"));
    EXPECT_TRUE(v.at(2, 2).isEmpty());
    EXPECT_EQ(v.at(2, 3), testing::text("x;y"));
    EXPECT_EQ(files::rangeRef(b.usedRange()), "A1:C2");
}

TEST(WorkbookReader, BooksAreListedInOpeningOrderAndReopeningActivates) {
    FilesBackend b;
    b.openFile(fixture("handmade.xlsx").string());
    b.openFile(fixture("calc.ods").string());
    b.openFile((fixture("") / "." / "handmade.xlsx").string());
    EXPECT_EQ(b.books(), (std::vector<std::string>{"handmade.xlsx", "calc.ods"}));
    EXPECT_EQ(b.activeBook(), "handmade.xlsx");
    b.activateBook("CALC.ODS");
    EXPECT_EQ(b.activeBook(), "calc.ods");
    EXPECT_THROW(b.activateBook("nope.xlsx"), Error);
    EXPECT_EQ(b.activeBook(), "calc.ods");
}

struct BadFile {
    const char* name;
    std::string bytes;
    const char* message;  // a part of the error text
};

TEST(WorkbookReader, RefusesWhatIsNotAReadableWorkbook) {
    const std::string good = testing::readAll(fixture("handmade.xlsx").string());
    std::string badCrc = good;
    // Damage the deflated data of the workbook part, not its header.
    const std::size_t at = good.find("xl/workbook.xml") + 15 + 10;
    badCrc[at] = static_cast<char>(badCrc[at] ^ 0x55);
    const std::vector<BadFile> cases = {
        {"text.xlsx", "just some text", "not a workbook"},
        {"truncated.xlsx", good.substr(0, good.size() / 2), "not a workbook"},
        {"crc.xlsx", badCrc, "damaged"},
        {"empty.xlsx", "", "not a workbook"},
        {"ods-inside.xlsx", testing::makeZip({{"content.xml", "<a/>"}}), "OpenDocument"},
        {"nothing.xlsx", testing::makeZip({{"a.txt", "x"}}), "no workbook part"},
        {"doctype.xlsx",
         testing::makeZip(
             {{"xl/workbook.xml", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><workbook>&a;</workbook>"}}),
         "document type declaration"},
        {"text.ods",
         testing::makeZip(
             {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<a/>"}}),
         "not an OpenDocument spreadsheet"},
        {"data.xls", "\xD0\xCF\x11\xE0", "binary Excel workbook"},
        {"data.pdf", "%PDF", "not a workbook this program reads"},
    };
    ScratchDir dir;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        testing::writeAll(path, c.bytes);
        FilesBackend b;
        try {
            b.openFile(path);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_TRUE(b.books().empty());
    }
    FilesBackend b;
    EXPECT_THROW(b.openFile(dir / "missing.xlsx"), Error);
    EXPECT_THROW(b.openFile(dir.path().string()), Error);
    EXPECT_THROW(b.activeBook(), Error);
}

TEST(WorkbookReader, RefusesZipBombs) {
    // 12 MB of zeros deflate to about 12 KB: a ratio no workbook part has.
    const std::string zeros(12u << 20, '\0');
    const std::string bomb = testing::bestDeflatedZip({{"xl/workbook.xml", zeros}});
    try {
        files::readWorkbookBytes(bomb, files::BookFormat::Xlsx, "bomb.xlsx");
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("zip bomb"), std::string::npos) << e.what();
    }
}

// Structures no workbook has are refused before they cost memory or time:
// elements nested past the depth any part reaches, more sheets than a
// spreadsheet holds, two sheets made of one part, two entries of one name
// (of which a read would take one and a write refuse both).
TEST(WorkbookReader, RefusesStructuresNoWorkbookHas) {
    using files::kMaxSheets;
    using files::kMaxXmlDepth;
    const auto nested = [](int levels, const std::string& name) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<" + name + ">";
            close += "</" + name + ">";
        }
        return open + close;
    };
    const std::string ws =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    const std::string cells = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
    const auto sheet = [&](const std::string& after) {
        return ws + cells + after + "</worksheet>";
    };
    // The worksheet is level 1, the elements after its sheetData from 2.
    const std::string atLimit = sheet(nested(kMaxXmlDepth - 1, "x"));
    const std::string pastLimit = sheet(nested(kMaxXmlDepth, "x"));
    const std::string ods =
        R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
        R"(<office:body><office:spreadsheet>)";
    const std::string odsEnd = "</office:spreadsheet></office:body></office:document-content>";
    const std::string odsCell =
        R"(<table:table table:name="T"><table:table-row><table:table-cell office:value-type="string"><text:p>)";
    std::string manySheets, manyTables;
    for (std::size_t i = 1; i <= kMaxSheets + 1; ++i) {
        manySheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) +
                      "\" r:id=\"rId1\"/>";
        manyTables += "<table:table table:name=\"T" + std::to_string(i) + "\"/>";
    }
    const std::string sameSheet = R"(<sheet name="A" sheetId="1" r:id="rId1"/>)"
                                  R"(<sheet name="B" sheetId="2" r:id="rId1"/>)";
    const std::string good = testing::xlsxPackage({sheet("")});
    struct Case {
        const char* name;
        std::string bytes;
        files::BookFormat format;
        const char* message;  // empty: the book reads
    };
    const std::vector<Case> cases = {
        {"sheet at the depth limit", testing::xlsxPackage({atLimit}), files::BookFormat::Xlsx, ""},
        {"sheet nested past the limit", testing::xlsxPackage({pastLimit}), files::BookFormat::Xlsx,
         "part 'xl/worksheets/sheet1.xml' of 'book' nests its elements more than 512 levels deep"},
        // A comment sends the part to expat from its start.
        {"sheet nested past the limit, read by expat",
         testing::xlsxPackage({"<?xml version=\"1.0\"?><!-- c -->" + pastLimit.substr(21)}),
         files::BookFormat::Xlsx,
         "part 'xl/worksheets/sheet1.xml' of 'book' nests its elements more than 512 levels deep"},
        {"workbook part nested past the limit",
         testing::xlsxPackage({sheet("")}, nested(kMaxXmlDepth, "x")), files::BookFormat::Xlsx,
         "part 'xl/workbook.xml' of 'book' nests"},
        {"ods content at the depth limit",
         testing::odsPackage(ods + odsCell + nested(kMaxXmlDepth - 7, "text:span") +
                             "</text:p></table:table-cell></table:table-row></table:table>" +
                             odsEnd),
         files::BookFormat::Ods, ""},
        {"ods content nested past the limit",
         testing::odsPackage(ods + odsCell + nested(kMaxXmlDepth - 6, "text:span") +
                             "</text:p></table:table-cell></table:table-row></table:table>" +
                             odsEnd),
         files::BookFormat::Ods, "part 'content.xml' of 'book' nests"},
        {"too many sheets", testing::xlsxPackage({sheet("")}, manySheets), files::BookFormat::Xlsx,
         "lists 10001 sheets, more than the 10000"},
        {"too many tables", testing::odsPackage(ods + manyTables + odsEnd), files::BookFormat::Ods,
         "has more than 10000 sheets"},
        {"two sheets of one part", testing::xlsxPackage({sheet("")}, sameSheet),
         files::BookFormat::Xlsx,
         "its sheets 'A' and 'B' are one part, 'xl/worksheets/sheet1.xml'"},
        {"an entry twice",
         testing::storedZip({{"[Content_Types].xml", "<Types/>"},
                             {"xl/workbook.xml", "<workbook/>"},
                             {"xl/workbook.xml", "<workbook/>"}}),
         files::BookFormat::Xlsx, "holds two entries named 'xl/workbook.xml'"},
    };
    ASSERT_NO_THROW(files::readWorkbookBytes(good, files::BookFormat::Xlsx, "book"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            files::readWorkbookBytes(c.bytes, c.format, "book");
            EXPECT_STREQ(c.message, "") << "read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_STRNE(c.message, "") << e.what();
        }
    }
}

TEST(WorkbookReader, RefusesANameThatIsOpenAlready) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "other");
    std::filesystem::copy_file(fixture("handmade.xlsx"), dir.path() / "other" / "handmade.xlsx");
    FilesBackend b;
    b.openFile(fixture("handmade.xlsx").string());
    EXPECT_THROW(b.openFile((dir.path() / "other" / "handmade.xlsx").string()), Error);
    EXPECT_EQ(b.books().size(), 1u);
}

// A sheet part over 8 MiB is inflated on a second thread while it is parsed:
// every cell must arrive, in order, whatever the chunking.
TEST(WorkbookReader, ReadAheadOfALargePartLosesNoCell) {
    constexpr int kRows = 160'000;
    std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    std::mt19937 random(7);
    double expectedSum = 0;
    for (int r = 1; r <= kRows; ++r) {
        const auto v = static_cast<std::uint32_t>(random() % 1'000'000);
        expectedSum += v + static_cast<double>(r);
        sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                 std::to_string(v) + "</v></c><c r=\"B" + std::to_string(r) + "\"><v>" +
                 std::to_string(r) + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    ASSERT_GT(sheet.size(), std::size_t{8} << 20);
    const std::string book = testing::makeZip({
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
         R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="Big" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
    const files::Workbook wb = files::readWorkbookBytes(book, files::BookFormat::Xlsx, "big.xlsx");
    ASSERT_EQ(wb.sheets.size(), 1u);
    const files::SheetData& data = wb.sheets[0].data;
    ASSERT_EQ(data.cellCount(), std::size_t{2} * kRows);
    EXPECT_EQ(data.usedRange().lastRow, kRows);
    double sum = 0;
    for (int r = 1; r <= kRows; ++r) {
        ASSERT_EQ(data.at(r, 2).number, r) << "row " << r;
        sum += data.at(r, 1).number + data.at(r, 2).number;
    }
    EXPECT_EQ(sum, expectedSum);
}

}  // namespace
}  // namespace rankora
