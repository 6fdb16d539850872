// What we write opens in LibreOffice and in openpyxl, with the values at
// their cells and the 0.000 format. Needs soffice and Debian's python3-openpyxl.

#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <regex>
#include <sstream>

#include "analysis/details.h"
#include "analysis/model.h"
#include "link/commands.h"
#include "link/detailsblock.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"
#include "testutil.h"

namespace rankora {
namespace {

using testing::ScratchDir;

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");  // errors show in the failure
    if (!p) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// Every sheet of the workbook as LibreOffice shows it, as CSV text
// (values as displayed), by sheet name.
std::map<std::string, std::string> calcSheets(const ScratchDir& dir, const std::string& path) {
    const std::string out = (dir.path() / "csv").string();
    run("soffice -env:UserInstallation=file://" + (dir.path() / "profile").string() +
        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,"
        "false,false,-1' --outdir '" +
        out + "' '" + path + "'");
    std::map<std::string, std::string> sheets;
    const std::string stem = std::filesystem::path(path).stem().string();
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        const std::string name = e.path().stem().string();
        sheets[name.substr(stem.size() + 1)] = testing::readAll(e.path().string());
    }
    return sheets;
}

// Sheet names, then "sheet!cell=value|format" for the cells asked.
// openpyxl cannot read a chart sheet without a drawing (the hand-made and
// prefixed fixtures have one): with skipChartSheets it leaves chart sheets out.
std::string openpyxlView(const ScratchDir& dir, const std::string& path, const std::string& cells,
                         bool skipChartSheets = false) {
    const std::string script =
        std::string("import sys, openpyxl\n") +
        (skipChartSheets ? "from openpyxl.reader.excel import ExcelReader\n"
                           "ExcelReader.read_chartsheet = lambda self, sheet, rel: None\n"
                         : "") +
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "print(','.join(wb.sheetnames))\n"
        "for ref in sys.argv[2].split():\n"
        "    s, c = ref.split('!')\n"
        "    cell = wb[s][c]\n"
        "    print(f'{ref}={cell.value!r}|{cell.number_format}')\n";
    testing::writeAll(dir / "view.py", script);
    return run("/usr/bin/python3 '" + (dir / "view.py") + "' '" + path + "' '" + cells + "'");
}

// A book as libxlsxwriter writes it: plain prefixes, inline sizes, a chart sheet.
void writeLibxlsxwriterBook(const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Numbers");
    worksheet_write_string(ws, 0, 0, "label", nullptr);
    worksheet_write_number(ws, 1, 0, 3.25, nullptr);
    lxw_chartsheet* cs = workbook_add_chartsheet(wb, "Graph");
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "=Numbers!$A$2:$A$3");
    chartsheet_set_chart(cs, chart);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

DenseValueBlock reportLike() {
    DenseValueBlock b(3, 3);
    b.set(1, 1, CellValue::makeText("FRIEDMAN & co <test>"));
    b.set(1, 3, CellValue::makeText("version:2014.1"));
    b.set(2, 1, CellValue::makeNumber(1.5));
    b.set(2, 2, CellValue::makeInteger(-2));
    b.set(3, 3, CellValue::makeText("  *  "));
    return b;
}

TEST(OfficeRoundTrip, UpdatedWorkbookOpensInLibreOfficeAndOpenpyxl) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    FilesBackend b;
    b.openFile(path);
    b.addSheetLast();  // "Sheet1", after the chart sheet
    b.writeRange({2, 4, 3, 5}, reportLike(), "0.000");
    b.activateSheet("Input");
    DenseValueBlock over(2, 2);
    over.set(1, 1, CellValue::makeNumber(2.25));
    b.writeRange({2, 3, 3, 4}, over, "0.000");  // over the formula in B3

    const auto sheets = calcSheets(dir, path);
    ASSERT_TRUE(sheets.count("Sheet1")) << "LibreOffice did not read the file";
    EXPECT_EQ(sheets.at("Sheet1"),
              ",,,\n,,,\n,FRIEDMAN & co <test>,,version:2014.1\n,1.500,-2.000,\n,,,  *  \n");
    const std::string input = sheets.at("Input");
    EXPECT_NE(input.find("\n3.5,2.250,,#DIV/0!"), std::string::npos) << input;
    EXPECT_NE(input.find("Bold and plain"), std::string::npos) << input;
    EXPECT_NE(input.find("\n7,,-0.001"), std::string::npos) << input;  // A5 = A3*2, recalculated

    // openpyxl cannot read the hand-made chart sheet (it has no drawing), so
    // it looks at a workbook openpyxl wrote, updated the same way.
    const std::string other = dir.copy("openpyxl.xlsx");
    FilesBackend o;
    o.openFile(other);
    o.addSheetLast();
    o.writeRange({2, 4, 3, 5}, reportLike(), "0.000");
    o.activateSheet("Data");
    o.writeRange({2, 3, 3, 4}, over, "0.000");
    EXPECT_EQ(
        openpyxlView(dir, other,
                     "Sheet1!B4 Sheet1!C4 Sheet1!B3 Sheet1!D5 Data!B3 Data!C3 Data!D3 Data!A3"),
        "Data,Table,Chart,After,Sheet1\n"
        "Sheet1!B4=1.5|0.000\n"
        "Sheet1!C4=-2|0.000\n"
        "Sheet1!B3='FRIEDMAN & co <test>'|0.000\n"
        "Sheet1!D5='  *  '|0.000\n"
        "Data!B3=2.25|0.000\n"
        "Data!C3=None|0.000\n"
        "Data!D3='beta gamma'|General\n"
        "Data!A3='r2'|General\n");
}

TEST(OfficeRoundTrip, NewBookOpensInLibreOfficeAndOpenpyxl) {
    ScratchDir dir;
    FilesBackend b;
    b.addBook();
    b.addSheetLast();
    b.setNewBookPath("Book1", dir / "new.xlsx");
    b.writeRange({1, 3, 1, 3}, reportLike(), "0.000");
    const auto sheets = calcSheets(dir, dir / "new.xlsx");
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets.at("Sheet2"),
              "FRIEDMAN & co <test>,,version:2014.1\n1.500,-2.000,\n,,  *  \n");
    EXPECT_EQ(openpyxlView(dir, dir / "new.xlsx", "Sheet2!A2 Sheet2!C3"),
              "Sheet1,Sheet2\nSheet2!A2=1.5|0.000\nSheet2!C3='  *  '|0.000\n");
}

// A report into a new sheet and over a rectangle of the first sheet, in a book
// of each producer we know, read back by our reader and by openpyxl. The
// prefixed book keeps its main namespace under "x:", so a writer that dropped
// or mixed prefixes would leave elements openpyxl does not see.
TEST(OfficeRoundTrip, ReportsWrittenIntoEveryProducersBookReadBack) {
    struct Producer {
        const char* name;
        const char* fixture;  // empty: made here by libxlsxwriter
    };
    const Producer producers[] = {{"hand-made", "handmade.xlsx"},
                                  {"prefixed", "prefixed.xlsx"},
                                  {"openpyxl", "openpyxl.xlsx"},
                                  {"LibreOffice", "calc.xlsx"},
                                  {"libxlsxwriter", ""}};
    for (const Producer& producer : producers) {
        SCOPED_TRACE(producer.name);
        ScratchDir dir;
        std::string path;
        if (*producer.fixture != 0) {
            path = dir.copy(producer.fixture);
        } else {
            path = dir / "xw.xlsx";
            writeLibxlsxwriterBook(path);
        }
        std::string first, added;
        {
            FilesBackend b;
            b.openFile(path);
            first = b.sheets().front().name;
            added = b.addSheetLast();
            b.writeRange({2, 4, 3, 5}, reportLike(), "0.000");
            b.activateSheet(first);
            DenseValueBlock over(2, 2);
            over.set(1, 1, CellValue::makeNumber(2.25));
            over.set(2, 2, CellValue::makeText("a<b"));
            b.writeRange({2, 3, 2, 3}, over, "0.000");
        }

        FilesBackend again;
        again.openFile(path);
        again.activateSheet(added);
        const DenseValueBlock report = again.readRange({2, 4, 3, 5});
        EXPECT_EQ(report.at(1, 1).text, "FRIEDMAN & co <test>");
        EXPECT_EQ(report.at(2, 1).number, 1.5);
        EXPECT_EQ(report.at(2, 2).number, -2);
        EXPECT_EQ(report.at(3, 3).text, "  *  ");
        EXPECT_TRUE(report.at(1, 2).isEmpty());
        again.activateSheet(first);
        const DenseValueBlock over = again.readRange({2, 3, 2, 3});
        EXPECT_EQ(over.at(1, 1).number, 2.25);
        EXPECT_EQ(over.at(2, 2).text, "a<b");
        EXPECT_TRUE(over.at(1, 2).isEmpty());

        const std::string view = openpyxlView(
            dir, path,
            added + "!B4 " + added + "!D5 " + added + "!B3 " + first + "!B2 " + first + "!C3",
            true);
        const std::string expected = added + "!B4=1.5|0.000\n" + added + "!D5='  *  '|0.000\n" +
                                     added + "!B3='FRIEDMAN & co <test>'|0.000\n" + first +
                                     "!B2=2.25|0.000\n" + first + "!C3='a<b'|0.000\n";
        EXPECT_NE(view.find(expected), std::string::npos) << view;
    }
}

// The pictures of a workbook as LibreOffice and openpyxl see them, one line
// each: "office: SHEET!CELL NAME WIDTHxHEIGHT" (the cell the picture is
// anchored in once LibreOffice has saved the book as .ods, the size in
// hundredths of an inch, the image found in the package) and
// "openpyxl: SHEET!CELL WIDTHxHEIGHT" (the anchor and the image's pixels).
std::string picturesSeen(const ScratchDir& dir, const std::string& path) {
    const std::string out = (dir.path() / "ods").string();
    run("soffice -env:UserInstallation=file://" + (dir.path() / "profile").string() +
        " --headless --convert-to ods --outdir '" + out + "' '" + path + "'");
    const std::string ods = out + "/" + std::filesystem::path(path).stem().string() + ".ods";
    const std::string script = R"(import sys, zipfile, openpyxl
from openpyxl.utils import get_column_letter
import xml.etree.ElementTree as ET
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
D = '{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}'
S = '{urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0}'
X = '{http://www.w3.org/1999/xlink}'
z = zipfile.ZipFile(sys.argv[2])
names = set(z.namelist())
for table in ET.fromstring(z.read('content.xml')).iter(T + 'table'):
    row = 0
    for r in table.iter(T + 'table-row'):
        col = 0
        for c in r:
            if c.tag not in (T + 'table-cell', T + 'covered-table-cell'):
                continue
            for f in c.iter(D + 'frame'):
                img = f.find(D + 'image')
                if img is None or img.get(X + 'href') not in names:
                    continue
                size = '%.0fx%.0f' % tuple(float(f.get(S + k)[:-2]) * 100 for k in ('width', 'height'))
                print('office: %s!%s%d %s %s' % (table.get(T + 'name'), get_column_letter(col + 1),
                                                 row + 1, f.get(D + 'name'), size))
            col += int(c.get(T + 'number-columns-repeated', '1'))
        row += int(r.get(T + 'number-rows-repeated', '1'))
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for image in ws._images:
        m = image.anchor._from
        print('openpyxl: %s!%s%d %dx%d' % (ws.title, get_column_letter(m.col + 1), m.row + 1,
                                            image.width, image.height))
)";
    testing::writeAll(dir / "pictures.py", script);
    return run("/usr/bin/python3 '" + (dir / "pictures.py") + "' '" + path + "' '" + ods + "'");
}

// A picture beside a report, in a new sheet, in a sheet whose drawing holds a
// chart, and in a new book: LibreOffice and openpyxl find it at its cell.
TEST(OfficeRoundTrip, APictureBesideAReportOpensInLibreOfficeAndOpenpyxl) {
    SheetPicture picture;
    picture.png = testing::tinyPng(48, 24);
    picture.width = 400;
    picture.height = 200;
    picture.col = 5;  // E
    picture.row = 3;
    picture.name = "Critical-difference diagram";
    picture.description = "Groups joined by bars";
    const DenseValueBlock values = reportLike();

    ScratchDir dir;
    const std::string intoOpenpyxl = dir.copy("openpyxl.xlsx");
    const std::string withChart = dir / "chart.xlsx";
    testing::writeBookWithChart(withChart);
    const std::string newBook = dir / "new.xlsx";
    {
        FilesBackend b;
        b.openFile(intoOpenpyxl);
        b.addSheetLast();
        b.writeRangeWithPicture({2, 4, 3, 5}, values, "0.000", picture);
        b.openFile(withChart);
        b.writeRangeWithPicture({2, 4, 10, 12}, values, "0.000", [&] {
            SheetPicture below = picture;
            below.row = 10;
            return below;
        }());
        b.addBook();
        b.setNewBookPath("Book1", newBook);
        b.writeRangeWithPicture({2, 4, 3, 5}, values, "0.000", picture);
    }
    EXPECT_EQ(picturesSeen(dir, intoOpenpyxl),
              "office: Sheet1!E3 Critical-difference diagram 417x208\n"
              "openpyxl: Sheet1!E3 48x24\n");
    // The chart stays (LibreOffice shows it as an object, not a picture).
    const std::string chart = picturesSeen(dir, withChart);
    EXPECT_EQ(chart,
              "office: Data!E10 Critical-difference diagram 417x208\n"
              "openpyxl: Data!E10 48x24\n");
    EXPECT_EQ(picturesSeen(dir, newBook),
              "office: Sheet1!E3 Critical-difference diagram 417x208\n"
              "openpyxl: Sheet1!E3 48x24\n");
    // The cells are there as before.
    EXPECT_EQ(calcSheets(dir, withChart).at("Data"),
              "1,,,\n3,,,\n,,,\n,,,\n,,,\n,,,\n,,,\n,,,\n,,,\n,FRIEDMAN & co <test>,,"
              "version:2014.1\n,1.500,-2.000,\n,,,  *  \n");
}

// The layout of a saved book as openpyxl reads it: the sheets, then per
// sheet the columns A to H with a width of their own ("A=21.5", "B=-" for
// none), the merged ranges, and for the cells asked (separated by ";") their
// number format and whether their text wraps from the top.
std::string layoutView(const ScratchDir& dir, const std::string& path, const std::string& cells) {
    const std::string script =
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "print(','.join(wb.sheetnames))\n"
        "for ws in wb.worksheets:\n"
        "    widths = []\n"
        "    for c in 'ABCDEFGH':\n"
        "        d = ws.column_dimensions.get(c)\n"
        "        widths.append(f'{c}={d.width:g}' if d is not None and d.customWidth else "
        "f'{c}=-')\n"
        "    print(ws.title + ': ' + ' '.join(widths))\n"
        "    print(ws.title + ' merged: ' + ' '.join(str(r) for r in ws.merged_cells.ranges))\n"
        "for ref in sys.argv[2].split(';'):\n"
        "    s, c = ref.split('!')\n"
        "    cell = wb[s][c]\n"
        "    wrap = 'wrapped' if cell.alignment.wrap_text and cell.alignment.vertical == 'top' "
        "else 'plain'\n"
        "    print(f'{ref}|{cell.number_format}|{wrap}')\n";
    testing::writeAll(dir / "layout.py", script);
    return run("/usr/bin/python3 '" + (dir / "layout.py") + "' '" + path + "' '" + cells + "'");
}

// The lines of a text, each one's words joined by single blanks.
std::vector<std::string> plainLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string joined, word;
        while (words >> word) joined += (joined.empty() ? "" : " ") + word;
        lines.push_back(joined);
    }
    return lines;
}

// A report saved in a new book reads whole: on the book's first sheet, its
// columns as wide as their texts (the identifiers beside the mean ranks, the
// title beside the version); the details' numbers each shown by its kind, as
// LibreOffice displays them; the paragraph in one merged, wrapped area that
// prints whole on the page that starts the details.
TEST(OfficeRoundTrip, ASavedReportReadsWholeInLibreOfficeAndOpenpyxl) {
    AnalysisModel model;
    model.loadTable({{"catalyst", "run 1", "run 2", "run 3", "run 4", "run 5", "run 6"},
                     {"Copper chromite", "74", "72", "79", "74", "72", "80"},
                     {"Nickel on kieselguhr", "66", "70", "60", "64", "62", "70"},
                     {"Platinum", "75", "67", "75", "74", "75", "68"},
                     {"Palladium", "75", "77", "73", "78", "78", "79"}},
                    std::nullopt);
    model.calculate();
    ASSERT_TRUE(model.results() && model.results()->compared);
    const AnalysisDetails details(detailsInput(model), Adjustment::Holm);
    const DetailsBlock detailsBlock(
        details, {"Copper chromite", "Nickel on kieselguhr", "Platinum", "Palladium"}, '.');
    ScratchDir dir;
    const std::string path = dir / "study results.xlsx";
    auto files = std::make_shared<FilesBackend>();
    SpreadsheetLink link(files);
    SaveRequest request;
    request.newBook = true;
    request.date = "2026-12-24";
    request.setDetails(detailsBlock);
    request.onNewBook = [&](const std::string& name) { files->setNewBookPath(name, path); };
    saveReport(model, link, request);

    const std::int32_t p = detailsBlock.paragraphRows();
    const std::int32_t pairs = detailsBlock.pairHeadingRow() + 1;  // (Copper chromite, Nickel …)
    const std::string d = "Sheet1 details!";
    const std::string view = layoutView(
        dir, path,
        "Sheet1!A14;Sheet1!B14;" + d + "B2;" + d + "B3;" + d + "B4;" + d + "B6;" + d + "B7;" + d +
            "B9;" + d + "E" + std::to_string(pairs) + ";" + d + "F" + std::to_string(pairs));
    const std::vector<std::string> lines = plainLines(view);
    ASSERT_GE(lines.size(), 15u) << view;
    EXPECT_EQ(lines[0], "Sheet1,Sheet1 details");
    // The report: the identifiers' column A, the columns the title spans (A
    // to C, the version in D), and the columns under the identifiers of the
    // comparison table hold their texts; the report's six columns end at F.
    // "Nickel on kieselguhr" is some 17 digits wide, the title some 55.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        lines[1], m,
        std::regex("Sheet1: A=([0-9.]+) B=([0-9.]+) C=([0-9.]+) D=([0-9.]+) E=.* G=- H=-")))
        << lines[1];
    EXPECT_GT(std::stod(m[1]), 20.0);
    EXPECT_GT(std::stod(m[1]) + std::stod(m[2]) + std::stod(m[3]), 55.0);
    EXPECT_GT(std::stod(m[4]), 17.0);
    EXPECT_EQ(lines[2], "Sheet1 merged:");
    // The details: the labels' column, the headings beside their numbers.
    ASSERT_TRUE(std::regex_match(lines[3], m, std::regex("Sheet1 details: A=([0-9.]+) .*")))
        << lines[3];
    EXPECT_GT(std::stod(m[1]), 18.0);  // "p, F form (unrounded):"
    EXPECT_TRUE(std::regex_match(
        lines[4], std::regex("Sheet1 details merged: B9:[D-H]" + std::to_string(8 + p))))
        << lines[4];
    const std::string pCode = R"([<0.0001]"< 0.0001";0.0000)";
    const std::string expected[] = {"Sheet1!A14|0.000|plain",  // an identifier
                                    "Sheet1!B14|0.000|plain",  // its mean rank
                                    d + "B2|0.000|plain",      // chi-square
                                    d + "B3|0|plain",          // df
                                    d + "B4|" + pCode + "|plain",
                                    d + "B6|" + R"([<0.0001]"< 0.0001";0.000000)" + "|plain",
                                    d + "B7|0.0###|plain",  // alpha
                                    d + "B9|0.000|wrapped",
                                    d + "E" + std::to_string(pairs) + "|" + pCode + "|plain",
                                    d + "F" + std::to_string(pairs) + "|" + pCode + "|plain"};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(lines[5 + i], expected[i]);

    // LibreOffice shows each number by its kind.
    const std::string shown = calcSheets(dir, path).at("Sheet1 details");
    for (const char* line : {"\ndf:,3,", "\nalpha:,0.05,"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in\n" << shown;
    EXPECT_EQ(shown.find(",0.000,"), std::string::npos) << shown;  // no p of 0.000
    EXPECT_TRUE(std::regex_search(shown, std::regex("\np of chi-square:,0\\.[0-9]{4},"))) << shown;

    // Printed, the details' first page holds the whole paragraph.
    run("soffice -env:UserInstallation=file://" + (dir.path() / "profile").string() +
        " --headless --convert-to pdf --outdir '" + (dir.path() / "pdf").string() + "' '" + path +
        "'");
    const std::string pdf = (dir.path() / "pdf" / "study results.pdf").string();
    const std::string pages = run("pdftotext -layout '" + pdf + "' -");
    std::vector<std::string> pageTexts;
    std::size_t from = 0;
    for (std::size_t at; (at = pages.find('\f', from)) != std::string::npos; from = at + 1)
        pageTexts.push_back(pages.substr(from, at - from));
    std::string words;
    for (const std::string& page : pageTexts)
        if (page.find("DETAILS OF THE ANALYSIS") != std::string::npos)
            for (const std::string& line : plainLines(page)) words += line + " ";
    const std::string paragraph = detailsBlock.at(9, 2).text;
    std::string wanted;
    for (const std::string& line : plainLines(paragraph)) wanted += line;
    ASSERT_FALSE(words.empty()) << pages;
    // The paragraph's words in their order on that page, its lines among the
    // other columns' texts of no line (the area spans every column it is on).
    std::istringstream paragraphWords(wanted);
    std::size_t at = words.find("paragraph:");
    for (std::string word; paragraphWords >> word;) {
        at = words.find(word, at);
        ASSERT_NE(at, std::string::npos) << "\"" << word << "\" not on the page:\n" << words;
    }
}

}  // namespace
}  // namespace rankora
