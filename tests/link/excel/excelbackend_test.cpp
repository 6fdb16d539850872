// The Excel link's nine operations against the Excel stand-in
// (excel_standin.cpp), a separate process reached over COM as Excel is: every
// operation, the errors of a missing Excel, a protected sheet, a refused name
// and a busy Excel, and an Excel that went away; and a block written with a
// picture beside it, or refused with neither. These tests show that the
// link speaks Excel's documented object model as the stand-in implements it;
// they do not show that Excel itself answers the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../testpicture.h"
#include "analysis/model.h"
#include "link/commands.h"
#include "link/excel/automation.h"
#include "link/excel/excelbackend.h"
#include "link/namechoice.h"
#include "link/spreadsheetlink.h"
#include "standin.h"

namespace {

using rankora::CellValue;
using rankora::DenseValueBlock;
using rankora::NameChoice;
using rankora::SheetPicture;
using rankora::SpreadsheetLink;
using rankora::automation::Bstr;
using rankora::automation::Dispatch;
using rankora::automation::Variant;
using rankora::testing::ExcelStandIn;
using Kind = CellValue::Kind;
using Names = std::vector<std::string>;

// The message of what f throws ("" when it throws nothing).
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string text(const Variant& v) {
    return v.type() == VT_BSTR ? Bstr::toUtf8(v.raw().bstrVal) : std::string("<not a text>");
}

// A cell of the active sheet of the stand-in, read directly.
Variant cell(Dispatch& app, const char* address) {
    return app.object("ActiveSheet").object("Range", {Variant::text(address)}).get("Value");
}

double number(const Variant& v) {
    Variant d;
    if (FAILED(::VariantChangeType(d.put(), const_cast<VARIANT*>(&v.raw()), 0, VT_R8)))
        return -12345;
    return d.raw().dblVal;
}

using rankora::testing::pictureAt;
const std::string kPng = rankora::testing::tinyPng(3, 2);

// The bytes of an array of bytes (VT_ARRAY | VT_UI1).
std::string bytes(const Variant& v) {
    if (v.type() != (VT_ARRAY | VT_UI1)) return "<not an array of bytes>";
    SAFEARRAY* a = v.raw().parray;
    LONG lower = 0, upper = -1;
    ::SafeArrayGetLBound(a, 1, &lower);
    ::SafeArrayGetUBound(a, 1, &upper);
    void* data = nullptr;
    ::SafeArrayAccessData(a, &data);
    std::string out(static_cast<const char*>(data), static_cast<std::size_t>(upper - lower + 1));
    ::SafeArrayUnaccessData(a);
    return out;
}

std::filesystem::path tempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    return std::filesystem::path(folder);
}

// The files the link left in the temporary folder for pictures.
Names leftPictureFiles() {
    Names out;
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("rankora-picture-", 0) == 0) out.push_back(name);
    }
    return out;
}

class ExcelLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (rankora::testing::realExcelInstalled())
            GTEST_SKIP() << "a real Excel is installed here; the stand-in tests run under Wine";
    }
    std::shared_ptr<rankora::SpreadsheetBackend> backend_ = rankora::makeExcelBackend();
};

TEST_F(ExcelLinkTest, WithoutExcelEveryOperationFailsWithTheConnectionError) {
    const char* expected =
        "Unable to retrieve a pointer to a running object registered with OLE for "
        "Excel.Application/{00024500-0000-0000-C000-000000000046}";
    { ExcelStandIn once; }  // registered, but no longer running
    SpreadsheetLink com(backend_, ',');
    NameChoice box;
    box.append("kept");
    box.select(0);
    std::string finalName;
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"attachActive", [&] { com.attachActive(); }},
        {"listBooks", [&] { com.listBooks(box); }},
        {"listSheets", [&] { com.listSheets(box); }},
        {"addBook", [&] { com.addBook(); }},
        {"addSheetLast", [&] { com.addSheetLast("x", finalName); }},
        {"activateBook", [&] { com.activateBook("Book1"); }},
        {"activateSheet", [&] { com.activateSheet("Sheet1"); }},
        {"readRange", [&] { com.readRange(1, 2, 1, 2); }},
    };
    for (const auto& [name, op] : operations)
        EXPECT_NE(errorOf(op).find(expected), std::string::npos) << name << ": " << errorOf(op);
    EXPECT_EQ(box.items(), Names{"kept"});
    EXPECT_EQ(box.text(), "kept");

    rankora::testing::unregisterExcel();
    EXPECT_NE(errorOf([&] { com.attachActive(); }).find("Excel is not installed"),
              std::string::npos);
}

TEST_F(ExcelLinkTest, ListsBooksWithoutPersonalWorkbooksAndWorksheetsOnly) {
    ExcelStandIn excel;
    excel.addBook("Book1.xlsx");
    excel.addBook("PERSONAL.XLSB");
    excel.addBook("personal2.xlsb");
    excel.addBook("personal.xlsx");
    Dispatch data = excel.addBook("Daten ü.xlsx");
    Dispatch sheets = data.object("Sheets");
    sheets.call("Add", {Variant::missing(), sheets.get("Item", {Variant::integer(1)}),
                        Variant::missing(), Variant::integer(-4109)});  // a chart sheet
    data.object("Worksheets")
        .call("Add", {Variant::missing(), sheets.get("Item", {Variant::integer(2)})});
    data.object("Sheets").object("Item", {Variant::text("Sheet2")}).call("Activate");

    SpreadsheetLink com(backend_);
    NameChoice books;
    books.append("earlier");
    EXPECT_TRUE(com.listBooks(books));
    EXPECT_EQ(books.items(), (Names{"earlier", "Book1.xlsx", "personal.xlsx", "Daten ü.xlsx"}));
    EXPECT_EQ(books.text(), "Daten ü.xlsx");
    EXPECT_FALSE(com.connected());

    NameChoice sheetBox;
    sheetBox.append("old");
    EXPECT_TRUE(com.listSheets(sheetBox));
    EXPECT_EQ(sheetBox.items(), (Names{"Sheet1", "Sheet2"}));  // Chart1 is no worksheet
    EXPECT_EQ(sheetBox.text(), "Sheet2");
}

TEST_F(ExcelLinkTest, AttachActivateAndAddSheets) {
    ExcelStandIn excel;
    Dispatch first = excel.addBook("first.xlsx");
    excel.addBook("second.xlsx");
    SpreadsheetLink com(backend_);

    com.attachActive();
    EXPECT_TRUE(com.connected());
    EXPECT_EQ(com.currentWorkbook(), "second.xlsx");
    EXPECT_EQ(com.currentWorksheet(), "Sheet1");

    com.activateBook("FIRST.XLSX");
    EXPECT_FALSE(com.connected());  // a self-contained operation ends disconnected
    EXPECT_EQ(text(excel.app().object("ActiveWorkbook").get("Name")), "first.xlsx");
    EXPECT_EQ(com.currentWorkbook(), "first.xlsx");

    // After the last sheet, also when that is a chart sheet; named or not.
    Dispatch sheets = first.object("Sheets");
    sheets.call("Add", {Variant::missing(), sheets.get("Item", {Variant::integer(1)}),
                        Variant::missing(), Variant::integer(-4109)});
    std::string given;
    com.addSheetLast("", given);
    EXPECT_EQ(given, "Sheet2");
    com.addSheetLast("Results", given);
    EXPECT_EQ(given, "Results");
    EXPECT_EQ(com.currentWorksheet(), "Results");
    std::vector<std::string> order;
    const auto all = backend_->sheets();
    for (const auto& s : all) order.push_back(s.name);
    EXPECT_EQ(order, (Names{"Sheet1", "Chart1", "Sheet2", "Results"}));

    com.activateSheet("sheet1");
    EXPECT_EQ(text(excel.app().object("ActiveSheet").get("Name")), "Sheet1");
    EXPECT_EQ(com.currentWorksheet(), "Sheet1");

    // Names Excel does not find leave everything as it was.
    EXPECT_NE(errorOf([&] {
                  com.activateBook("nope.xlsx");
              }).find("There is no open workbook named 'nope.xlsx' in Excel"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { com.activateSheet("nope"); }).find("There is no sheet named 'nope'"),
              std::string::npos);
    EXPECT_EQ(com.currentWorkbook(), "first.xlsx");
    EXPECT_EQ(com.currentWorksheet(), "Sheet1");
    // A chart sheet is activated but is no worksheet.
    EXPECT_NE(errorOf([&] { com.activateSheet("Chart1"); }).find("not a worksheet"),
              std::string::npos);
    EXPECT_EQ(com.currentWorksheet(), "Sheet1");

    // A name Excel refuses: its own words, and the new sheet stays as named.
    const std::string refused = errorOf([&] { com.addSheetLast("Sheet1", given); });
    EXPECT_NE(refused.find("That name is already taken"), std::string::npos) << refused;
    EXPECT_EQ(com.currentWorksheet(), "Sheet3");

    com.addBook();
    EXPECT_EQ(backend_->activeBook(), "Book3");
}

TEST_F(ExcelLinkTest, BlocksMoveInOnePieceBothWays) {
    ExcelStandIn excel;
    excel.addBook("data.xlsx");
    SpreadsheetLink com(backend_, ',');

    // 9 rows by 3 columns into C2:E10: [1, 1] lands in C2, [9, 3] in E10.
    DenseValueBlock block(9, 3);
    for (std::int32_t r = 1; r <= 9; ++r)
        for (std::int32_t c = 1; c <= 3; ++c) block.set(r, c, CellValue::makeNumber(r * 10 + c));
    block.set(1, 2, CellValue::makeText("  *  "));
    block.set(2, 2, CellValue::makeInteger(7));
    block.set(3, 3, CellValue::makeEmpty());
    com.writeRange(3, 5, 2, 10, block);
    EXPECT_TRUE(com.connected());  // the block transfers leave the connection open
    EXPECT_EQ(cell(excel.app(), "C2").raw().dblVal, 11.0);
    EXPECT_EQ(text(cell(excel.app(), "D2")), "  *  ");
    EXPECT_EQ(cell(excel.app(), "E10").raw().dblVal, 93.0);
    EXPECT_EQ(cell(excel.app(), "B2").type(), VT_EMPTY);
    // Three decimals in Excel's own notation, whatever the user's separator.
    EXPECT_EQ(text(excel.app()
                       .object("ActiveSheet")
                       .object("Range", {Variant::text("C2:E10")})
                       .get("NumberFormat")),
              "0.000");

    const DenseValueBlock back = com.readRange(3, 5, 2, 10);
    ASSERT_EQ(back.rows(), 9);
    ASSERT_EQ(back.cols(), 3);
    EXPECT_EQ(back.at(1, 1), CellValue::makeNumber(11));
    EXPECT_EQ(back.at(1, 2), CellValue::makeText("  *  "));
    EXPECT_EQ(back.at(2, 2).number, 7.0);
    EXPECT_EQ(back.at(3, 3), CellValue::makeEmpty());
    EXPECT_EQ(back.at(9, 3), CellValue::makeNumber(93));

    // Other kinds of cell, one row, and one cell.
    DenseValueBlock kinds(1, 4);
    kinds.set(1, 1, CellValue::makeLogical(true));
    kinds.set(1, 2, CellValue::makeDate(45000.5));
    kinds.set(1, 3, CellValue::makeError("#DIV/0!"));
    kinds.set(1, 4, CellValue::makeText("Zürich"));
    com.writeRange(1, 4, 20, 20, kinds);
    const DenseValueBlock row = com.readRange(1, 4, 20, 20);
    ASSERT_EQ(row.rows(), 1);
    ASSERT_EQ(row.cols(), 4);
    for (std::int32_t c = 1; c <= 4; ++c) EXPECT_EQ(row.at(1, c), kinds.at(1, c)) << c;
    const DenseValueBlock one = com.readRange(4, 4, 20, 20);
    EXPECT_EQ(one.at(1, 1), CellValue::makeText("Zürich"));

    EXPECT_EQ(backend_->usedRange().lastRow, 20);
}

TEST_F(ExcelLinkTest, ProtectedSheetRefusesTheWriteWithExcelsWords) {
    ExcelStandIn excel;
    excel.addBook("locked.xlsx");
    excel.app().object("ActiveSheet").call("Protect");
    SpreadsheetLink com(backend_);
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeNumber(1));
    const std::string e = errorOf([&] { com.writeRange(1, 1, 1, 1, block); });
    EXPECT_NE(e.find("Excel could not write the cells A1:A1"), std::string::npos) << e;
    EXPECT_NE(e.find("protected sheet"), std::string::npos) << e;
    EXPECT_EQ(cell(excel.app(), "A1").type(), VT_EMPTY);
}

TEST_F(ExcelLinkTest, BusyExcelIsWaitedForAWhileThenReportedNeverAHang) {
    ExcelStandIn excel;
    excel.addBook("busy.xlsx");
    SpreadsheetLink com(backend_);
    NameChoice box;

    // Busy for a moment (a cell edit ended quickly): the call goes through.
    excel.app().call("StandInBusyFor", {Variant::integer(700)});
    EXPECT_TRUE(com.listBooks(box));
    EXPECT_EQ(box.items(), Names{"busy.xlsx"});

    // Busy for longer: a clear error after a few seconds.
    excel.app().call("StandInBusyFor", {Variant::integer(8000)});
    const auto start = std::chrono::steady_clock::now();
    const std::string e = errorOf([&] { com.listSheets(box); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(e.find("Excel is busy"), std::string::npos) << e;
    EXPECT_LT(waited, std::chrono::seconds(6));
    EXPECT_GE(waited, std::chrono::seconds(2));
    ::Sleep(5000);  // until the stand-in answers again, so that it can be ended
}

TEST_F(ExcelLinkTest, ExcelThatWentAwayIsReattachedWhenItIsBack) {
    SpreadsheetLink com(backend_);
    {
        ExcelStandIn excel;
        excel.addBook("one.xlsx");
        com.attachActive();
        excel.kill();
        const std::string e = errorOf([&] { com.readRange(1, 1, 1, 1); });
        EXPECT_NE(e, "");
    }
    ExcelStandIn again;
    again.addBook("two.xlsx");
    com.attachActive();
    EXPECT_EQ(com.currentWorkbook(), "two.xlsx");
}

TEST_F(ExcelLinkTest, PlacesThePictureBesideTheBlockMovingWithItsCell) {
    EXPECT_TRUE(backend_->capabilities().placesPictures);
    ExcelStandIn excel;
    excel.addBook("picture.xlsx");
    SpreadsheetLink com(backend_, ',');
    DenseValueBlock block(9, 3);
    for (std::int32_t r = 1; r <= 9; ++r)
        for (std::int32_t c = 1; c <= 3; ++c) block.set(r, c, CellValue::makeNumber(r * 10 + c));
    const SheetPicture picture = pictureAt(6, 2);  // F2, right of C2:E10
    com.writeRange(3, 5, 2, 10, block, &picture);

    EXPECT_EQ(cell(excel.app(), "C2").raw().dblVal, 11.0);
    EXPECT_EQ(cell(excel.app(), "E10").raw().dblVal, 93.0);
    Dispatch sheet = excel.app().object("ActiveSheet");
    EXPECT_EQ(text(sheet.object("Range", {Variant::text("C2:E10")}).get("NumberFormat")), "0.000");

    Dispatch shapes = sheet.object("Shapes");
    ASSERT_EQ(number(shapes.get("Count")), 1);
    Dispatch shape = shapes.object("Item", {Variant::text(picture.name)});
    EXPECT_EQ(text(shape.get("Name")), picture.name);
    EXPECT_EQ(text(shape.get("AlternativeText")), picture.description);
    EXPECT_EQ(number(shape.get("Placement")), 2);  // xlMove: moves with F2, keeps its size
    // On F2's top-left corner: five default columns of 48 points, one row of 15.
    Dispatch f2 = sheet.object("Range", {Variant::text("F2")});
    EXPECT_EQ(number(shape.get("Left")), number(f2.get("Left")));
    EXPECT_EQ(number(shape.get("Top")), number(f2.get("Top")));
    EXPECT_EQ(number(shape.get("Left")), 240);
    EXPECT_EQ(number(shape.get("Top")), 15);
    // 120 x 90 pixels at 96 per inch, in points.
    EXPECT_EQ(number(shape.get("Width")), 90);
    EXPECT_EQ(number(shape.get("Height")), 67.5);
    EXPECT_EQ(bytes(shape.get("StandInPictureBytes")), kPng);

    // Embedded from a file of the link's own in the temporary folder, which
    // is gone again.
    const std::filesystem::path file(text(shape.get("StandInPictureFile")));
    EXPECT_EQ(file.parent_path(), tempFolder().parent_path()) << file;
    EXPECT_EQ(file.extension(), ".png");
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(leftPictureFiles(), Names{});

    // Written again over its rectangle, the report's picture replaces the
    // earlier one at F2; one at another cell stays.
    const SheetPicture below = pictureAt(6, 20);
    com.writeRange(3, 5, 20, 28, block, &below);
    com.writeRange(3, 5, 2, 10, block, &picture);
    ASSERT_EQ(number(shapes.get("Count")), 2);
    std::vector<double> tops;
    for (std::int32_t i = 1; i <= 2; ++i)
        tops.push_back(number(shapes.object("Item", {Variant::integer(i)}).get("Top")));
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (std::vector<double>{15, 19 * 15}));
}

// The save reads the report's rectangle through the Excel link too: a note
// under it refuses the save; an earlier report at the cell is replaced
// without asking, none of its cells left, its diagram replaced.
TEST_F(ExcelLinkTest, ASaveReadsItsRectangleFirstAndReplacesItsOwnReport) {
    ExcelStandIn excel;
    excel.addBook("report.xlsx");
    SpreadsheetLink com(backend_);
    DenseValueBlock note(1, 1);
    note.set(1, 1, CellValue::makeText("note"));
    com.writeRange(3, 3, 12, 12, note);
    const auto calculated = [](rankora::AnalysisModel& m, int groups) {
        std::vector<std::vector<std::string>> t(static_cast<std::size_t>(groups) + 1);
        t[0] = {"", "b1", "b2", "b3", "b4", "b5", "b6"};
        for (int g = 1; g <= groups; ++g) {
            auto& line = t[static_cast<std::size_t>(g)];
            line.push_back("g" + std::to_string(g));
            for (int b = 1; b <= 6; ++b)
                line.push_back(std::to_string(b == 1 && g <= 2 ? 3 - g : g));
        }
        m.loadTable(t, std::nullopt);
        m.calculate();
    };
    rankora::SaveRequest request;
    request.book = "report.xlsx";
    request.newSheet = false;
    request.sheet = "Sheet1";
    request.col = 3;
    request.row = 4;
    rankora::AnalysisModel five;
    calculated(five, 5);
    try {
        rankora::saveReport(five, com, request);
        FAIL() << "saved over the note";
    } catch (const rankora::OverwriteRefusedError& e) {
        EXPECT_EQ(e.cover().filled, 1);
    }
    EXPECT_EQ(text(cell(excel.app(), "C12")), "note");
    EXPECT_EQ(cell(excel.app(), "C4").type(), VT_EMPTY);

    // At C30: 8 groups with the diagram at M30, then 3 with it at H30.
    request.row = 30;
    const SheetPicture picture = pictureAt(1, 1);
    request.picture = &picture;
    rankora::AnalysisModel eight;
    calculated(eight, 8);
    rankora::saveReport(eight, com, request);
    rankora::AnalysisModel three;
    calculated(three, 3);
    rankora::saveReport(three, com, request);
    const DenseValueBlock after = backend_->readRange({3, 12, 30, 52});
    for (std::int32_t r = 1; r <= after.rows(); ++r)
        for (std::int32_t c = 1; c <= after.cols(); ++c)
            if (r > 18 || c > 5) {
                EXPECT_TRUE(after.ref(r, c).isEmpty()) << "row " << r + 29 << ", column " << c + 2;
            }
    EXPECT_EQ(after.ref(1, 1).text, "FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA");
    Dispatch sheet = excel.app().object("ActiveSheet");
    Dispatch shapes = sheet.object("Shapes");
    ASSERT_EQ(number(shapes.get("Count")), 1);
    Dispatch h30 = sheet.object("Range", {Variant::text("H30")});
    EXPECT_EQ(number(shapes.object("Item", {Variant::integer(1)}).get("Left")),
              number(h30.get("Left")));
}

// Each refusal leaves the sheet as it was: the earlier picture alone, the
// cells unchanged, no file left behind.
TEST_F(ExcelLinkTest, ARefusedPictureWriteLeavesNeitherThePictureNorTheValues) {
    struct Case {
        const char* what;
        SheetPicture picture;
        std::function<void(Dispatch& sheet)> prepare;
        const char* error;
    };
    const Case cases[] = {
        {"no PNG", pictureAt(6, 3, "GIF89a not a png"), nullptr, "it is not a PNG image"},
        {"anchor beyond the sheet", pictureAt(16385, 3), nullptr,
         "The picture's cell lies beyond the last cell of the sheet"},
        {"no size",
         [] {
             SheetPicture p = pictureAt(6, 3);
             p.width = 0;
             return p;
         }(),
         nullptr, "cannot be shown"},
        // Excel refuses the picture itself.
        {"shapes protected", pictureAt(6, 3), [](Dispatch& sheet) { sheet.call("Protect"); },
         "Excel could not write the cells C3:D3 with the picture at F3"},
        // Protect(DrawingObjects:=False): the picture is added, then the
        // values are refused.
        {"values refused", pictureAt(6, 3),
         [](Dispatch& sheet) {
             sheet.call("Protect", {Variant::missing(), Variant::logical(false)});
         },
         "Unable to set the Value property of the Range class"},
    };
    DenseValueBlock block(1, 2);
    block.set(1, 1, CellValue::makeNumber(9));
    block.set(1, 2, CellValue::makeNumber(8));
    DenseValueBlock title(1, 1);
    title.set(1, 1, CellValue::makeText("earlier"));
    ExcelStandIn excel;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        excel.addBook("refused" + std::to_string(n++) + ".xlsx");
        SpreadsheetLink com(backend_);
        // An earlier report with its diagram, of the same name, at H1.
        const SheetPicture earlier = pictureAt(8, 1);
        com.writeRange(1, 1, 1, 1, title, &earlier);
        Dispatch sheet = excel.app().object("ActiveSheet");
        sheet.object("Range", {Variant::text("C3")}).put("Value", Variant::text("kept"));
        if (c.prepare) c.prepare(sheet);

        const std::string e = errorOf([&] { com.writeRange(3, 4, 3, 3, block, &c.picture); });
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
        Dispatch shapes = sheet.object("Shapes");
        ASSERT_EQ(number(shapes.get("Count")), 1);
        EXPECT_EQ(number(shapes.object("Item", {Variant::integer(1)}).get("Left")), 7 * 48);
        EXPECT_EQ(text(cell(excel.app(), "C3")), "kept");
        EXPECT_EQ(cell(excel.app(), "D3").type(), VT_EMPTY);
        EXPECT_EQ(text(sheet.object("Range", {Variant::text("C3:D3")}).get("NumberFormat")),
                  "General");
        EXPECT_EQ(leftPictureFiles(), Names{});
    }
}

}  // namespace
