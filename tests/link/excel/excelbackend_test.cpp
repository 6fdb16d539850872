// What only the Excel link has, against the Excel stand-in
// (excel_standin.cpp), a separate process reached over COM as Excel is: the
// errors of a missing Excel, a busy one and one that went away, personal
// macro workbooks, Excel's own words for a refused sheet name, the kinds of
// cell only Excel keeps, and the temporary file a picture reaches Excel by.
// The contract every link keeps runs in excelcontract_test.cpp. These tests
// show that the link speaks Excel's documented object model as the stand-in
// implements it; they do not show that Excel itself answers the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../testpicture.h"
#include "link/conversions.h"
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
using rankora::automation::Dispatch;
using rankora::automation::Variant;
using rankora::testing::bytesOf;
using rankora::testing::cellOf;
using rankora::testing::ExcelStandIn;
using rankora::testing::numberOf;
using rankora::testing::textOf;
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

using rankora::testing::pictureAt;
const std::string kPng = rankora::testing::tinyPng(3, 2);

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

// Excel's personal macro workbooks are its helpers, not the user's books.
TEST_F(ExcelLinkTest, ListsBooksWithoutPersonalMacroWorkbooks) {
    ExcelStandIn excel;
    excel.addBook("Book1.xlsx");
    excel.addBook("PERSONAL.XLSB");
    excel.addBook("personal2.xlsb");
    excel.addBook("personal.xlsx");
    excel.addBook("Daten ü.xlsx");
    SpreadsheetLink com(backend_);
    NameChoice books;
    books.append("earlier");
    EXPECT_TRUE(com.listBooks(books));
    EXPECT_EQ(books.items(), (Names{"earlier", "Book1.xlsx", "personal.xlsx", "Daten ü.xlsx"}));
    EXPECT_EQ(books.text(), "Daten ü.xlsx");
}

// A name Excel refuses is told in Excel's words; the new sheet stays as
// Excel named it.
TEST_F(ExcelLinkTest, ARefusedSheetNameIsToldInExcelsWords) {
    ExcelStandIn excel;
    excel.addBook("names.xlsx");
    SpreadsheetLink com(backend_);
    std::string given;
    const std::string refused = errorOf([&] { com.addSheetLast("Sheet1", given); });
    EXPECT_NE(refused.find("Excel could not name the sheet 'Sheet1': That name is already taken"),
              std::string::npos)
        << refused;
    EXPECT_EQ(com.currentWorksheet(), "Sheet2");
}

// Logicals, dates and errors go to Excel as the VARIANTs it keeps for them
// and come back as such (the other links keep numbers for them).
TEST_F(ExcelLinkTest, LogicalsDatesAndErrorsTravelBothWays) {
    ExcelStandIn excel;
    excel.addBook("data.xlsx");
    SpreadsheetLink com(backend_);
    DenseValueBlock kinds(1, 4);
    kinds.set(1, 1, CellValue::makeLogical(true));
    kinds.set(1, 2, CellValue::makeDate(45000.5));
    kinds.set(1, 3, CellValue::makeError("#DIV/0!"));
    kinds.set(1, 4, CellValue::makeText("Zürich"));
    com.writeRange(1, 4, 20, 20, kinds);
    EXPECT_EQ(cellOf(excel.app(), "A20").type(), VT_BOOL);
    EXPECT_EQ(cellOf(excel.app(), "B20").type(), VT_DATE);
    EXPECT_EQ(cellOf(excel.app(), "C20").type(), VT_ERROR);
    const DenseValueBlock row = com.readRange(1, 4, 20, 20);
    ASSERT_EQ(row.rows(), 1);
    ASSERT_EQ(row.cols(), 4);
    for (std::int32_t c = 1; c <= 4; ++c) EXPECT_EQ(row.at(1, c), kinds.at(1, c)) << c;
    const DenseValueBlock one = com.readRange(4, 4, 20, 20);  // one cell comes as its value
    EXPECT_EQ(one.at(1, 1), CellValue::makeText("Zürich"));
}

// Excel takes a text written through Range.Value as if typed into the cell,
// in the locale of the call. Identifiers and report texts stay texts, in an
// English Excel and a German one alike, and a number format given after them
// changes nothing.
TEST_F(ExcelLinkTest, TextsStayTextsWhateverExcelWouldMakeOfThem) {
    const std::vector<std::string> texts = {
        "1-2", "3/4",  "SEPT2", "2024-01-05", "00123", "1e5", "0,05",
        "1.5", "TRUE", "WAHR",  "2:1",        "#N/A",  "=A1", "=",
        "+1",  "-x",   "@sum",  "'quoted",    " 12 ",  "5%",  "Zürich"};
    ExcelStandIn excel;
    for (const long user : {0x0409L, 0x0407L}) {
        SCOPED_TRACE(user);
        excel.app().call("StandInUserLocale", {Variant::integer(user)});
        excel.addBook("texts" + std::to_string(user) + ".xlsx");
        SpreadsheetLink com(backend_);
        DenseValueBlock row(1, static_cast<std::int32_t>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i)
            row.set(1, static_cast<std::int32_t>(i + 1), CellValue::makeText(texts[i]));
        const auto last = static_cast<std::int32_t>(texts.size());
        com.writeRange(1, last, 2, 2, row);
        const DenseValueBlock back = com.readRange(1, last, 2, 2);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto c = static_cast<std::int32_t>(i + 1);
            const std::string address = rankora::cellAddress(c, 2);
            const Variant seen = cellOf(excel.app(), address.c_str());
            EXPECT_EQ(seen.type(), VT_BSTR) << texts[i];
            EXPECT_EQ(textOf(seen), texts[i]);
            EXPECT_EQ(back.at(1, c), CellValue::makeText(texts[i]));
        }
    }
}

// Every call reads and writes in English (United States), whatever the user's
// regional settings: "1.5" is one and a half, not the first of May, for a
// German user too.
TEST_F(ExcelLinkTest, CallsTakeTextsInEnglishWhateverTheUsersLocale) {
    ExcelStandIn excel;
    excel.app().call("StandInUserLocale", {Variant::integer(0x0407)});
    excel.addBook("locale.xlsx");
    Dispatch sheet = excel.app().object("ActiveSheet");
    sheet.object("Range", {Variant::text("A1")}).put("Value", Variant::text("1.5"));
    sheet.object("Range", {Variant::text("A2")}).put("Value", Variant::text("1,5"));
    EXPECT_EQ(cellOf(excel.app(), "A1").type(), VT_R8);
    EXPECT_EQ(numberOf(cellOf(excel.app(), "A1")), 1.5);
    EXPECT_EQ(textOf(cellOf(excel.app(), "A2")), "1,5");
}

// A busy Excel (a cell being edited, a dialog open) turns calls away in
// three ways: RPC_E_CALL_REJECTED or VBA_E_IGNORE from Invoke, or its message
// filter before Invoke. Each is waited for a while, then reported.
// Excel gives a number in a date or time format as a date (VT_DATE) and one
// in a currency format as currency (VT_CY); a book in the 1904 date system
// keeps serials 1462 days smaller, yet gives the dates of the calendar. The
// link reads each as the value shown, and as the workbook-files link reads
// it: a time alone is a time of its date system's first day.
TEST_F(ExcelLinkTest, DatesTimesAndCurrencyReadAsShownInEitherDateSystem) {
    constexpr double kSeptember2014 = 41883;  // 2014-09-01 in the 1900 date system
    ExcelStandIn excel;
    for (const bool in1904 : {false, true}) {
        SCOPED_TRACE(in1904 ? "1904" : "1900");
        Dispatch book = excel.addBook(in1904 ? "mac.xlsx" : "pc.xlsx");
        book.put("Date1904", Variant::logical(in1904));
        Dispatch sheet = excel.app().object("ActiveSheet");
        const auto cell = [&](const char* address, const char* format, double serial) {
            Dispatch c = sheet.object("Range", {Variant::text(address)});
            c.put("NumberFormat", Variant::text(format));
            c.put("Value2", Variant::number(serial));
        };
        cell("A1", "yyyy-mm-dd", in1904 ? kSeptember2014 - 1462 : kSeptember2014);
        cell("B1", "[$\xE2\x82\xAC-407] #,##0.00", 1234.5678);
        cell("C1", "h:mm", 0.75);
        EXPECT_EQ(cellOf(excel.app(), "A1").type(), VT_DATE);
        EXPECT_EQ(cellOf(excel.app(), "B1").type(), VT_CY);
        const DenseValueBlock read = backend_->readRange({1, 3, 1, 1});
        EXPECT_EQ(read.at(1, 1), CellValue::makeDate(kSeptember2014));
        EXPECT_EQ(read.at(1, 2), CellValue::makeNumber(1234.5678));
        EXPECT_EQ(read.at(1, 3), CellValue::makeDate(in1904 ? 1462.75 : 0.75));
    }
}

TEST_F(ExcelLinkTest, BusyExcelIsWaitedForAWhileThenReportedNeverAHang) {
    const std::pair<long, const char*> ways[] = {
        {0, "rejected"}, {1, "VBA_E_IGNORE"}, {2, "through the message filter"}};
    for (const auto& [how, what] : ways) {
        SCOPED_TRACE(what);
        ExcelStandIn excel;
        excel.addBook("busy.xlsx");
        SpreadsheetLink com(backend_);
        NameChoice box;

        // Busy for a moment (a cell edit ended quickly): the call goes through.
        excel.app().call("StandInBusyFor", {Variant::integer(700), Variant::integer(how)});
        EXPECT_TRUE(com.listBooks(box));
        EXPECT_EQ(box.items(), Names{"busy.xlsx"});

        // Busy for longer: a clear error after a few seconds.
        excel.app().call("StandInBusyFor", {Variant::integer(6000), Variant::integer(how)});
        const auto start = std::chrono::steady_clock::now();
        const std::string e = errorOf([&] { com.listSheets(box); });
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_NE(e.find("Excel is busy"), std::string::npos) << e;
        EXPECT_LT(waited, std::chrono::seconds(6));
        EXPECT_GE(waited, std::chrono::seconds(2));
        // until the stand-in answers again, so that it can be ended
        std::this_thread::sleep_for(std::chrono::seconds(7) - waited);
    }
}

// An Excel that accepts a call and then takes long over it (a macro's
// message box, a long recalculation) holds up the call, not the caller: the
// backend asks its waiter while it waits, and a wait given up ends the
// command at once with a clear error. Once Excel answers again, the link
// works on.
TEST_F(ExcelLinkTest, AHeldUpCallCanBeGivenUpAndTheLinkWorksOnAfterwards) {
    using std::chrono::steady_clock;
    std::vector<std::string> asked;
    auto held = rankora::makeExcelBackend(
        [&](const std::string& action, const std::function<bool()>& answered) {
            asked.push_back(action);
            for (const auto until = steady_clock::now() + std::chrono::milliseconds(1500);
                 steady_clock::now() < until;) {
                if (answered()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        });
    ExcelStandIn excel;
    excel.addBook("held.xlsx");
    SpreadsheetLink com(held);
    NameChoice box;
    EXPECT_TRUE(com.listBooks(box));
    asked.clear();  // attaching may take a moment longer under Wine

    excel.app().call("StandInBlockNextCall", {Variant::integer(10000)});
    const auto start = steady_clock::now();
    const std::string e = errorOf([&] { com.listSheets(box); });
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(e.find("Excel did not answer"), std::string::npos) << e;
    // The one wait asked for is the one the error names.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(e.find("stopped waiting for it to " + asked.front()), std::string::npos) << e;
    // Asked again while Excel still holds that call, the link says so at once.
    const auto again = steady_clock::now();
    const std::string still = errorOf([&] { com.listBooks(box); });
    EXPECT_LT(steady_clock::now() - again, std::chrono::seconds(1));
    EXPECT_NE(still.find("it has still not answered when asked to " + asked.front()),
              std::string::npos)
        << still;
    EXPECT_EQ(asked.size(), 1u);

    // Until the stand-in has answered, then the link works again.
    std::this_thread::sleep_for(std::chrono::seconds(11) - (steady_clock::now() - start));
    EXPECT_TRUE(com.listSheets(box));
    EXPECT_EQ(box.items(), Names{"Sheet1"});
}

// Excel has no active workbook while a book is open in Protected View or no
// workbook is in front (its File menu, Backstage, say), and a chart sheet in
// front has no cells: each is told as such, not as a missing book or an
// unknown member.
TEST_F(ExcelLinkTest, WhatKeepsCellsOutOfReachIsToldPlainly) {
    constexpr std::int32_t xlChart = -4109;
    struct Case {
        const char* what;
        std::function<void(ExcelStandIn&)> prepare;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Protected View",
         [](ExcelStandIn& excel) {
             excel.app().call("StandInOpenInProtectedView", {Variant::text("From the web.xlsx")});
         },
         {"The workbook 'From the web.xlsx' is open in Protected View in Excel", "Enable Editing"}},
        {"no workbook in front",
         [](ExcelStandIn& excel) {
             excel.app().call("StandInNoWorkbookInFront", {Variant::logical(true)});
         },
         {"Excel has 1 workbook open, but none is in front", "Backstage"}},
        {"a chart sheet in front",
         [](ExcelStandIn& excel) {
             Dispatch sheets = excel.app().object("ActiveWorkbook").object("Sheets");
             sheets.call("Add", {Variant::missing(), Variant::missing(), Variant::missing(),
                                 Variant::integer(xlChart)});
         },
         {"The sheet 'Chart1' is a chart sheet, which holds no cells; choose a worksheet"}},
    };
    DenseValueBlock one(1, 1);
    one.set(1, 1, CellValue::makeNumber(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExcelStandIn excel;
        excel.addBook("book.xlsx");
        c.prepare(excel);
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"usedRange", [&] { backend_->usedRange(); }},
            {"readRange",
             [&] {
                 backend_->readRange({1, 2, 1, 2});
             }},
            {"writeRange",
             [&] {
                 backend_->writeRange({1, 1, 1, 1}, one, "0.000");
             }},
        };
        for (const auto& [name, op] : operations) {
            const std::string e = errorOf(op);
            for (const std::string& part : c.expected)
                EXPECT_NE(e.find(part), std::string::npos) << name << ": " << e;
        }
    }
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

// Shapes.AddPicture takes a file: the link writes the PNG into a file of its
// own in the temporary folder, which is gone again once Excel has read it.
TEST_F(ExcelLinkTest, APictureReachesExcelThroughATemporaryFileThatIsRemoved) {
    ExcelStandIn excel;
    excel.addBook("picture.xlsx");
    SpreadsheetLink com(backend_);
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeNumber(1));
    const SheetPicture picture = pictureAt(6, 2);
    com.writeRange(3, 3, 2, 2, block, &picture);
    Dispatch shape = excel.app()
                         .object("ActiveSheet")
                         .object("Shapes")
                         .object("Item", {Variant::text("Rankora diagram at Sheet1!F2")});
    EXPECT_EQ(bytesOf(shape.get("StandInPictureBytes")), kPng);
    EXPECT_EQ(numberOf(shape.get("Placement")), 2);  // xlMove: moves with F2, keeps its size
    const std::filesystem::path file(textOf(shape.get("StandInPictureFile")));
    EXPECT_EQ(file.parent_path(), tempFolder().parent_path()) << file;
    EXPECT_EQ(file.extension(), ".png");
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(leftPictureFiles(), Names{});
}

// A 32-bit Excel runs out of memory for a block far smaller than a 64-bit
// one takes (the stand-in refuses a Range.Value above StandInLargestBlock
// cells, as such an Excel does): a large block is written and read in parts
// that each fit, and its number format given to all of it.
TEST_F(ExcelLinkTest, ALargeBlockGoesInPartsThatA32BitExcelTakes) {
    ExcelStandIn excel;
    excel.addBook("large.xlsx");
    excel.app().call("StandInLargestBlock", {Variant::integer(100000)});
    constexpr std::int32_t kRows = 500, kCols = 240;  // 120,000 cells
    DenseValueBlock block(kRows, kCols);
    for (std::int32_t r = 1; r <= kRows; ++r)
        for (std::int32_t c = 1; c <= kCols; ++c)
            block.set(r, c,
                      c == 1 ? CellValue::makeText("row " + std::to_string(r))
                             : CellValue::makeNumber(r * 1000.0 + c));
    SpreadsheetLink com(backend_);
    com.writeRange(1, kCols, 1, kRows, block);
    const DenseValueBlock read = com.readRange(1, kCols, 1, kRows);
    ASSERT_EQ(read.rows(), kRows);
    ASSERT_EQ(read.cols(), kCols);
    std::int32_t differ = 0;
    for (std::int32_t r = 1; r <= kRows; ++r)
        for (std::int32_t c = 1; c <= kCols; ++c) differ += read.at(r, c) != block.at(r, c);
    EXPECT_EQ(differ, 0);
    Dispatch sheet = excel.app().object("ActiveSheet");
    for (const char* cell : {"B1", "IF500"})
        EXPECT_EQ(textOf(sheet.object("Range", {Variant::text(cell)}).get("NumberFormat")), "0.000")
            << cell;
    EXPECT_EQ(numberOf(cellOf(excel.app(), "IF500")), 500240);
}

// Excel's column widths follow the default font and the screen, so where an
// earlier diagram lies in points says little of its cell: it is found by its
// name, which names its anchor, also for a report of another width, whose
// diagram stood at another column.
TEST_F(ExcelLinkTest, AnEarlierDiagramIsFoundByItsNameWhateverTheColumnWidths) {
    ExcelStandIn excel;
    excel.addBook("widths.xlsx");
    SpreadsheetLink com(backend_);
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeText("report"));
    Dispatch shapes = excel.app().object("ActiveSheet").object("Shapes");
    const auto names = [&] {
        Names out;
        for (std::int32_t i = 1; i <= static_cast<std::int32_t>(numberOf(shapes.get("Count"))); ++i)
            out.push_back(textOf(shapes.object("Item", {Variant::integer(i)}).get("Name")));
        return out;
    };
    const SheetPicture atM1 = pictureAt(13, 1);
    com.writeRange(1, 1, 1, 1, block, &atM1);
    EXPECT_EQ(names(), Names{"Rankora diagram at Sheet1!M1"});

    // The book where its columns are wider: saved again, one diagram.
    excel.app().call("StandInColumnWidth", {Variant::number(51.75)});
    com.writeRange(1, 1, 1, 1, block, &atM1);
    EXPECT_EQ(names(), Names{"Rankora diagram at Sheet1!M1"});

    // Narrower again, a report of fewer groups: its diagram at H1 replaces M1's.
    excel.app().call("StandInColumnWidth", {Variant::number(47.25)});
    SheetPicture atH1 = pictureAt(8, 1);
    atH1.replacesCol = 13;
    com.writeRange(1, 1, 1, 1, block, &atH1);
    EXPECT_EQ(names(), Names{"Rankora diagram at Sheet1!H1"});
}

// Refusals that come after the picture's file is made leave no file, the
// earlier picture alone and the cells unchanged: Excel refusing the picture,
// or the values after the picture was added (Protect(DrawingObjects:=False)).
TEST_F(ExcelLinkTest, ARefusedPictureWriteLeavesNoPictureAndNoFile) {
    struct Case {
        const char* what;
        std::function<void(Dispatch& sheet)> prepare;
        const char* error;
    };
    const Case cases[] = {
        {"shapes protected", [](Dispatch& sheet) { sheet.call("Protect"); },
         "Excel could not write the cells C3:D3 with the picture at F3"},
        {"values refused",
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
        c.prepare(sheet);
        const SheetPicture picture = pictureAt(6, 3);
        const std::string e = errorOf([&] { com.writeRange(3, 4, 3, 3, block, &picture); });
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
        Dispatch shapes = sheet.object("Shapes");
        ASSERT_EQ(numberOf(shapes.get("Count")), 1);
        EXPECT_EQ(numberOf(shapes.object("Item", {Variant::integer(1)}).get("Left")), 7 * 48);
        EXPECT_EQ(textOf(cellOf(excel.app(), "C3")), "kept");
        EXPECT_EQ(cellOf(excel.app(), "D3").type(), VT_EMPTY);
        EXPECT_EQ(leftPictureFiles(), Names{});
    }
}

}  // namespace
