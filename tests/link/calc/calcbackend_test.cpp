// The Calc link against a real headless LibreOffice. scripts/office-test.sh
// starts one and sets RANKORA_CALC_CONNECT; without it the tests that need an
// office are skipped. Every test starts and ends with no document open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XProtectable.hpp>

#include "../testpicture.h"
#include "core/error.h"
#include "link/calc/calcbackend.h"
#include "link/calc/unosession.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/namechoice.h"
#include "link/spreadsheetlink.h"

namespace rankora {
namespace {

namespace css = com::sun::star;
namespace fs = std::filesystem;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Kind = CellValue::Kind;

std::optional<std::string> officeConnection() {
    const char* env = std::getenv(kCalcConnectVariable);
    if (env == nullptr || *env == '\0') return std::nullopt;
    return std::string(env);
}

// A pipe name no office listens on.
std::string unusedPipe() {
    return "pipe,name=rankora_nobody_" + std::to_string(::getpid()) + ";urp;";
}

// The office as the tests see it, beside the backend: raw UNO to open and
// close documents and to look at what the backend cannot tell (number formats).
class Office {
  public:
    explicit Office(const std::string& connection)
        : desktop_(css::frame::Desktop::create(calc::resolveOffice(calc::acceptText(connection)))) {
    }

    // Closes every document, so the office holds nothing from an earlier test.
    void closeAll() {
        const Reference<css::container::XEnumeration> e =
            desktop_->getComponents()->createEnumeration();
        std::vector<Reference<css::util::XCloseable>> docs;
        while (e->hasMoreElements()) {
            Reference<css::util::XCloseable> c(e->nextElement(), UNO_QUERY);
            if (c.is()) docs.push_back(c);
        }
        for (const auto& c : docs) c->close(true);
    }

    // Loads a file hidden, as a headless office must.
    void load(const fs::path& file, bool readOnly) {
        css::uno::Sequence<css::beans::PropertyValue> args(2);
        args.getArray()[0].Name = "Hidden";
        args.getArray()[0].Value <<= true;
        args.getArray()[1].Name = "ReadOnly";
        args.getArray()[1].Value <<= readOnly;
        const auto doc = desktop_->loadComponentFromURL(calc::toOUString("file://" + file.string()),
                                                        "_blank", 0, args);
        ASSERT_TRUE(doc.is()) << "the office did not load " << file;
    }

    // A document by the name the link gives it: its file name, else its title.
    Reference<css::frame::XModel> book(const std::string& name) {
        const Reference<css::container::XEnumeration> e =
            desktop_->getComponents()->createEnumeration();
        while (e->hasMoreElements()) {
            Reference<css::frame::XModel> model(e->nextElement(), UNO_QUERY);
            if (!model.is()) continue;
            const std::string url = calc::toUtf8(model->getURL());
            Reference<css::frame::XTitle> title(model, UNO_QUERY);
            if (url.ends_with("/" + name) ||
                (title.is() && calc::toUtf8(title->getTitle()) == name))
                return model;
        }
        throw std::runtime_error("no document " + name + " is open");
    }

    void protect(const std::string& title, const std::string& sheet) {
        const Reference<css::sheet::XSpreadsheetDocument> doc(book(title), UNO_QUERY_THROW);
        const Reference<css::util::XProtectable> s(
            doc->getSheets()->getByName(calc::toOUString(sheet)), UNO_QUERY_THROW);
        s->protect("");
    }

    // The format code of a cell's number format ("General", "0.000").
    std::string formatCode(const std::string& title, const std::string& sheet, std::int32_t col,
                           std::int32_t row) {
        const Reference<css::frame::XModel> model = book(title);
        const Reference<css::sheet::XSpreadsheetDocument> doc(model, UNO_QUERY_THROW);
        const Reference<css::sheet::XSpreadsheet> s(
            doc->getSheets()->getByName(calc::toOUString(sheet)), UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> cell(s->getCellByPosition(col - 1, row - 1),
                                                       UNO_QUERY_THROW);
        sal_Int32 key = 0;
        cell->getPropertyValue("NumberFormat") >>= key;
        const Reference<css::util::XNumberFormatsSupplier> formats(model, UNO_QUERY_THROW);
        rtl::OUString code;
        formats->getNumberFormats()->getByKey(key)->getPropertyValue("FormatString") >>= code;
        return calc::toUtf8(code);
    }

    Reference<css::sheet::XSpreadsheet> sheet(const std::string& title, const std::string& name) {
        const Reference<css::sheet::XSpreadsheetDocument> doc(book(title), UNO_QUERY_THROW);
        return {doc->getSheets()->getByName(calc::toOUString(name)), UNO_QUERY_THROW};
    }

    // The shapes on a sheet's drawing page.
    Reference<css::container::XIndexAccess> shapes(const std::string& title,
                                                   const std::string& name) {
        const Reference<css::drawing::XDrawPageSupplier> pages(sheet(title, name), UNO_QUERY_THROW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return {pages->getDrawPage(), UNO_QUERY_THROW};
#pragma GCC diagnostic pop
    }

    void arrayFormula(const std::string& title, const std::string& name, const std::string& range,
                      const std::string& formula) {
        const Reference<css::sheet::XArrayFormulaRange> cells(
            sheet(title, name)->getCellRangeByName(calc::toOUString(range)), UNO_QUERY_THROW);
        cells->setArrayFormula(calc::toOUString(formula));
    }

  private:
    Reference<css::frame::XDesktop2> desktop_;
};

class CalcLink : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::optional<std::string> connection = officeConnection();
        if (!connection) GTEST_SKIP() << "no office; run the tests through scripts/office-test.sh";
        office_.emplace(*connection);
        office_->closeAll();
        backend_ = makeCalcBackend(*connection);
        dir_ = fs::temp_directory_path() / ("rankora-calc-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }

    void TearDown() override {
        if (office_) office_->closeAll();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Opens a copy of the test workbook under a file name, which becomes the
    // book's name.
    std::string open(const std::string& fileName, bool readOnly = false) {
        const fs::path copy = dir_ / fileName;
        fs::copy_file(fs::path(RANKORA_CALC_TEST_DATA) / "workbook.xlsx", copy,
                      fs::copy_options::overwrite_existing);
        office_->load(copy, readOnly);
        return fileName;
    }

    std::vector<std::string> sheetNames() {
        std::vector<std::string> names;
        for (const SheetInfo& s : backend_->sheets()) names.push_back(s.name);
        return names;
    }

    std::optional<Office> office_;
    std::shared_ptr<SpreadsheetBackend> backend_;
    fs::path dir_;
};

MATCHER_P(ThrowsErrorContaining, text, "") {
    try {
        arg();
    } catch (const Error& e) {
        *result_listener << "message: " << e.what();
        return std::string(e.what()).find(text) != std::string::npos;
    }
    return false;
}

#define EXPECT_ERROR(statement, text) \
    EXPECT_THAT([&] { statement; }, ThrowsErrorContaining(std::string(text)))

// ---------------------------------------------------------------------------
// Without an office

TEST(CalcLinkWithoutOffice, EveryOperationSaysHowToStartCalcListening) {
    const std::string pipe = unusedPipe();
    const auto backend = makeCalcBackend(pipe);
    const std::string command = "soffice --calc --accept=\"" + pipe + "\"";
    EXPECT_ERROR(backend->connect(), command);
    EXPECT_ERROR(backend->books(), command);
    EXPECT_ERROR(backend->activeSheet(), command);
    EXPECT_ERROR(backend->addBook(), command);
    EXPECT_ERROR(backend->readRange({1, 2, 1, 2}), command);

    // The list box of the dialog stays as it was.
    SpreadsheetLink com(backend);
    NameChoice box;
    box.append("kept");
    box.select(0);
    EXPECT_ERROR(com.listSheets(box), command);
    EXPECT_EQ(box.items(), std::vector<std::string>{"kept"});
    EXPECT_EQ(box.text(), "kept");
    EXPECT_FALSE(com.connected());
}

// A write to an office that has just died raises SIGPIPE; it must not end
// the program.
TEST(CalcLinkWithoutOffice, ABrokenPipeDoesNotEndTheProgram) {
    EXPECT_THROW(makeCalcBackend(unusedPipe())->connect(), Error);
    std::raise(SIGPIPE);
    SUCCEED();
}

TEST(CalcLinkWithoutOffice, ConnectionTextsAreTakenAsUsersWriteThem) {
    struct Case {
        const char* given;
        const char* command;
    };
    const Case cases[] = {
        {"", "soffice --calc --accept=\"pipe,name=rankora;urp;\""},
        {"pipe,name=x;urp;", "soffice --calc --accept=\"pipe,name=x;urp;\""},
        {" pipe,name=x;urp ", "soffice --calc --accept=\"pipe,name=x;urp;\""},
        {"pipe,name=x", "soffice --calc --accept=\"pipe,name=x;urp;\""},
        // The office's own connection setting, copied whole.
        {"uno:socket,host=localhost,port=2002;urp;StarOffice.ServiceManager",
         "soffice --calc --accept=\"socket,host=localhost,port=2002;urp;\""},
    };
    for (const Case& c : cases) EXPECT_EQ(calcListenCommand(c.given), c.command) << c.given;
}

TEST(CalcLinkWithoutOffice, EnvironmentOverridesTheSetting) {
    const std::optional<std::string> saved = officeConnection();
    ::unsetenv(kCalcConnectVariable);
    EXPECT_EQ(defaultCalcConnection(), "pipe,name=rankora;urp;");
    EXPECT_EQ(defaultCalcConnection("pipe,name=mine;urp;"), "pipe,name=mine;urp;");
    ::setenv(kCalcConnectVariable, "pipe,name=env;urp;", 1);
    EXPECT_EQ(defaultCalcConnection("pipe,name=mine;urp;"), "pipe,name=env;urp;");
    if (saved)
        ::setenv(kCalcConnectVariable, saved->c_str(), 1);
    else
        ::unsetenv(kCalcConnectVariable);
}

// ---------------------------------------------------------------------------
// Books and sheets

TEST_F(CalcLink, ListsOpenBooksInOpeningOrderWithTheCurrentOneSelected) {
    open("First.xlsx");
    open("Second.xlsx");
    // Named by file, without the " (read-only)" of Calc's title.
    open("Third file.xlsx", true);
    EXPECT_EQ(backend_->books(),
              (std::vector<std::string>{"First.xlsx", "Second.xlsx", "Third file.xlsx"}));
    backend_->activateBook("third FILE.xlsx");
    EXPECT_EQ(backend_->activeBook(), "Third file.xlsx");

    backend_->activateBook("first.XLSX");
    EXPECT_EQ(backend_->activeBook(), "First.xlsx");

    SpreadsheetLink com(backend_);
    NameChoice box;
    box.append("earlier");
    EXPECT_TRUE(com.listBooks(box));
    EXPECT_EQ(box.items(), (std::vector<std::string>{"earlier", "First.xlsx", "Second.xlsx",
                                                     "Third file.xlsx"}));
    EXPECT_EQ(box.selected(), 1);

    com.activateBook("Second.xlsx");
    EXPECT_EQ(com.currentWorkbook(), "Second.xlsx");
    EXPECT_EQ(com.currentWorksheet(), "Data");
    EXPECT_EQ(backend_->activeBook(), "Second.xlsx");
    EXPECT_FALSE(com.connected());
}

TEST_F(CalcLink, ListsWorksheetsAndTellsTheChartSheetApart) {
    const std::string book = open("Chart.xlsx");
    backend_->activateBook(book);
    const std::vector<SheetInfo> sheets = backend_->sheets();
    ASSERT_EQ(sheets.size(), 4u);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Data", true}, {"Kinds", true}, {"Notes", true}, {"Chart", false}};
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(sheets[i].name, expected[i].first);
        EXPECT_EQ(sheets[i].worksheet, expected[i].second) << sheets[i].name;
    }

    SpreadsheetLink com(backend_);
    NameChoice box;
    box.append("stale");
    com.listSheets(box);
    EXPECT_EQ(box.items(), (std::vector<std::string>{"Data", "Kinds", "Notes"}));
    EXPECT_EQ(box.text(), "Data");

    // The chart sheet is activated, and then refused as a worksheet.
    EXPECT_ERROR(com.activateSheet("chart"), "not a worksheet");
    EXPECT_EQ(backend_->activeSheet(), "Chart");
    EXPECT_ERROR(com.attachActive(), "not a worksheet");

    // A new sheet goes after the chart sheet, the last one.
    std::string name;
    com.addSheetLast("", name);
    EXPECT_EQ(name, "Sheet5");
    EXPECT_EQ(sheetNames(),
              (std::vector<std::string>{"Data", "Kinds", "Notes", "Chart", "Sheet5"}));
    EXPECT_EQ(backend_->activeSheet(), "Sheet5");
    EXPECT_TRUE(backend_->usedRange().empty());
}

TEST_F(CalcLink, UnknownNamesAreErrorsAndActivateNothing) {
    open("Known.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Known.xlsx");
    com.activateSheet("Notes");

    EXPECT_ERROR(com.activateBook("Unknown.xlsx"), "'Unknown.xlsx'");
    EXPECT_ERROR(com.activateSheet("Missing"),
                 "There is no sheet named 'Missing' in the book "
                 "'Known.xlsx'");
    EXPECT_EQ(com.currentWorkbook(), "Known.xlsx");
    EXPECT_EQ(com.currentWorksheet(), "Notes");
    EXPECT_EQ(backend_->activeBook(), "Known.xlsx");
    EXPECT_EQ(backend_->activeSheet(), "Notes");
}

TEST_F(CalcLink, ARefusedSheetNameLeavesTheNewSheetUnderCalcsName) {
    open("Names.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Names.xlsx");
    const std::string tooLong(32, 'x');
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"a:b", "contains ':'"},    {"x/y", "contains '/'"},
        {"[1]", "contains '['"},    {tooLong, "longer than 31 characters"},
        {"'quoted'", "apostrophe"}, {"DATA", "already has a sheet named 'Data'"},
    };
    std::size_t count = backend_->sheets().size();
    for (const auto& entry : refused) {
        // Named, not bound: the checking macro captures them in a lambda.
        const std::string& name = entry.first;
        const std::string& why = entry.second;
        std::string finalName = "untouched";
        EXPECT_ERROR(com.addSheetLast(name, finalName), why);
        EXPECT_EQ(finalName, "untouched");
        ++count;
        const std::vector<std::string> names = sheetNames();
        ASSERT_EQ(names.size(), count) << name;
        EXPECT_EQ(backend_->activeSheet(), names.back());
        EXPECT_EQ(com.currentWorksheet(), names.back());
    }

    // Names at the limits are taken and read back as given.
    for (const std::string& name : {std::string(31, 'y'), std::string("Résumé 1")}) {
        std::string finalName;
        com.addSheetLast(name, finalName);
        EXPECT_EQ(finalName, name);
        EXPECT_EQ(sheetNames().back(), name);
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(CalcLink, ReadsTheDataTableOfTheActiveSheet) {
    open("Read.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Read.xlsx");
    com.activateSheet("data");
    EXPECT_EQ(com.currentWorksheet(), "Data");

    const CellRange used = backend_->usedRange();
    EXPECT_EQ(used.firstCol, 2);
    EXPECT_EQ(used.lastCol, 5);
    EXPECT_EQ(used.firstRow, 2);
    EXPECT_EQ(used.lastRow, 8);

    const DenseValueBlock block = com.readRange(2, 5, 2, 8);
    ASSERT_EQ(block.rows(), 7);
    ASSERT_EQ(block.cols(), 4);
    EXPECT_EQ(block.at(1, 1), CellValue::makeText("block"));
    EXPECT_EQ(block.at(1, 4), CellValue::makeText("t3"));
    EXPECT_EQ(block.at(2, 1), CellValue::makeText("r1"));
    EXPECT_EQ(block.at(2, 2), CellValue::makeNumber(1.5));
    EXPECT_EQ(block.at(6, 3), CellValue::makeNumber(2.25));
    EXPECT_EQ(block.at(7, 4), CellValue::makeNumber(7));
    EXPECT_TRUE(com.connected());

    const DenseValueBlock row = com.readRange(1, 4, 1, 1);
    EXPECT_EQ(row.rows(), 1);
    EXPECT_EQ(row.cols(), 4);
    EXPECT_EQ(row.at(1, 2), CellValue::makeEmpty());
}

TEST_F(CalcLink, ReadsEveryKindOfCell) {
    open("Kinds.xlsx");
    backend_->activateBook("Kinds.xlsx");
    backend_->activateSheet("Kinds");
    const DenseValueBlock b = backend_->readRange({1, 9, 1, 1});
    EXPECT_EQ(b.at(1, 1), CellValue::makeNumber(1.25));
    EXPECT_EQ(b.at(1, 2), CellValue::makeText("text"));
    EXPECT_EQ(b.at(1, 3), CellValue::makeLogical(true));
    EXPECT_EQ(b.at(1, 4), CellValue::makeDate(41883));  // 2014-09-01
    EXPECT_EQ(b.at(1, 5), CellValue::makeEmpty());
    EXPECT_EQ(b.at(1, 6), CellValue::makeError("#DIV/0!"));
    EXPECT_EQ(b.at(1, 7), CellValue::makeText(""));  // a formula giving ""
    EXPECT_EQ(b.at(1, 8), CellValue::makeNumber(-7));
    EXPECT_EQ(b.at(1, 9), CellValue::makeEmpty());
}

TEST_F(CalcLink, ARangeBeyondTheSheetIsAnError) {
    open("Edge.xlsx");
    backend_->activateBook("Edge.xlsx");
    const CellRange beyond{1, 2, kMaxSheetRows, kMaxSheetRows + 1};
    EXPECT_ERROR(backend_->readRange(beyond), "lies beyond the last cell");
    DenseValueBlock block(2, 2);
    EXPECT_ERROR(backend_->writeRange(beyond, block, "0.000"), "lies beyond the last cell");
}

// ---------------------------------------------------------------------------
// Writing

// A block of 9 rows and 3 columns with every kind the save command writes.
DenseValueBlock reportBlock() {
    DenseValueBlock b(9, 3);
    for (std::int32_t r = 1; r <= 9; ++r) {
        b.set(r, 1, CellValue::makeText("row " + std::to_string(r)));
        b.set(r, 2, CellValue::makeNumber(r + 0.123456));
        b.set(r, 3, CellValue::makeInteger(r * 10));
    }
    b.set(4, 2, CellValue::makeEmpty());
    b.set(9, 3, CellValue::makeText("  *  "));
    return b;
}

// The cells as they come back: integers are numbers in the sheet.
void expectReadBack(const DenseValueBlock& read, const DenseValueBlock& written) {
    ASSERT_EQ(read.rows(), written.rows());
    ASSERT_EQ(read.cols(), written.cols());
    for (std::int32_t r = 1; r <= read.rows(); ++r) {
        for (std::int32_t c = 1; c <= read.cols(); ++c) {
            CellValue want = written.at(r, c);
            if (want.kind == Kind::Integer) want.kind = Kind::Number;
            EXPECT_EQ(read.at(r, c), want) << "row " << r << ", column " << c;
        }
    }
}

TEST_F(CalcLink, WritesIntoANewSheetAtTheGivenCells) {
    open("Save.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Save.xlsx");
    std::string sheet;
    com.addSheetLast("", sheet);
    com.attachActive();
    EXPECT_EQ(com.currentWorksheet(), sheet);
    const DenseValueBlock block = reportBlock();
    com.writeRange(3, 5, 2, 10, block);

    expectReadBack(backend_->readRange({3, 5, 2, 10}), block);
    // Nothing around the block.
    const DenseValueBlock around = backend_->readRange({1, 6, 1, 11});
    for (std::int32_t c = 1; c <= 6; ++c) EXPECT_TRUE(around.at(1, c).isEmpty());
    for (std::int32_t c = 1; c <= 6; ++c) EXPECT_TRUE(around.at(11, c).isEmpty());
    for (std::int32_t r = 1; r <= 11; ++r) EXPECT_TRUE(around.at(r, 2).isEmpty());
    for (std::int32_t r = 1; r <= 11; ++r) EXPECT_TRUE(around.at(r, 6).isEmpty());

    for (const auto& [col, row] : {std::pair{3, 2}, {4, 5}, {5, 10}})
        EXPECT_EQ(office_->formatCode("Save.xlsx", sheet, col, row), "0.000");
    EXPECT_EQ(office_->formatCode("Save.xlsx", sheet, 6, 10), "General");
}

TEST_F(CalcLink, OverwritesARectangleOfAnExistingSheet) {
    open("Overwrite.xlsx");
    // A comma as the reader's decimal separator still means three decimals;
    // the office shows them in its own notation.
    SpreadsheetLink com(backend_, ',');
    com.activateBook("Overwrite.xlsx");
    com.activateSheet("Data");
    DenseValueBlock block(2, 2);
    block.set(1, 2, CellValue::makeNumber(0.5));
    block.set(2, 1, CellValue::makeText("x"));
    block.set(2, 2, CellValue::makeInteger(-3));
    com.writeRange(3, 4, 3, 4, block);  // C3:D4, over numbers

    const DenseValueBlock read = backend_->readRange({2, 5, 3, 5});  // B3:E5
    EXPECT_EQ(read.at(1, 1), CellValue::makeText("r1"));
    EXPECT_EQ(read.at(1, 2), CellValue::makeEmpty());  // an empty cell clears the old 1.5
    EXPECT_EQ(read.at(1, 3), CellValue::makeNumber(0.5));
    EXPECT_EQ(read.at(2, 2), CellValue::makeText("x"));
    EXPECT_EQ(read.at(2, 3), CellValue::makeNumber(-3));
    EXPECT_EQ(read.at(1, 4), CellValue::makeNumber(3));    // E3 unchanged
    EXPECT_EQ(read.at(3, 2), CellValue::makeNumber(1.5));  // C5 unchanged
    EXPECT_EQ(office_->formatCode("Overwrite.xlsx", "Data", 3, 3), "0.000");
    EXPECT_EQ(office_->formatCode("Overwrite.xlsx", "Data", 4, 4), "0.000");
    EXPECT_EQ(office_->formatCode("Overwrite.xlsx", "Data", 5, 3), "General");
}

TEST_F(CalcLink, AReadOnlyBookOrAProtectedSheetIsRefusedBeforeAnythingChanges) {
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeNumber(9));
    SpreadsheetLink com(backend_);
    const auto expectC3Unchanged = [&](const std::string& book) {
        EXPECT_EQ(backend_->readRange({3, 3, 3, 3}).at(1, 1), CellValue::makeNumber(1.5));
        EXPECT_EQ(office_->formatCode(book, "Data", 3, 3), "General");
    };

    open("Locked.xlsx", true);
    com.activateBook("Locked.xlsx");
    com.activateSheet("Data");
    std::string name = "untouched";
    EXPECT_ERROR(com.addSheetLast("", name), "'Locked.xlsx' is open read-only");
    EXPECT_EQ(backend_->sheets().size(), 4u);
    EXPECT_ERROR(com.writeRange(3, 3, 3, 3, block), "'Locked.xlsx' is open read-only");
    expectC3Unchanged("Locked.xlsx");

    open("Guarded.xlsx");
    office_->protect("Guarded.xlsx", "Data");
    com.activateBook("Guarded.xlsx");
    com.activateSheet("Data");
    EXPECT_ERROR(com.writeRange(3, 3, 3, 3, block),
                 "'Data' of the book 'Guarded.xlsx' is protected");
    expectC3Unchanged("Guarded.xlsx");
}

TEST_F(CalcLink, WritesIntoANewBookThatBecomesCurrent) {
    open("Existing.xlsx");
    backend_->activateBook("Existing.xlsx");
    SpreadsheetLink com(backend_);
    com.addBook();
    const std::vector<std::string> books = backend_->books();
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books.front(), "Existing.xlsx");
    const std::string added = backend_->activeBook();
    EXPECT_EQ(added, books.back());

    NameChoice sheets;
    com.listSheets(sheets);
    EXPECT_EQ(sheets.items(), std::vector<std::string>{"Sheet1"});
    EXPECT_FALSE(com.connected());
    // The transfer attaches by itself and stays attached.
    const DenseValueBlock block = reportBlock();
    com.writeRange(1, 3, 1, 9, block);
    EXPECT_TRUE(com.connected());
    expectReadBack(com.readRange(1, 3, 1, 9), block);
    EXPECT_EQ(office_->formatCode(added, "Sheet1", 2, 9), "0.000");
}

// ---------------------------------------------------------------------------
// Pictures

using testing::pictureAt;
const std::string kPng = testing::tinyPng(3, 2);

template <class T>
T property(const Reference<css::uno::XInterface>& object, const char* name) {
    T value{};
    const Reference<css::beans::XPropertySet> props(object, UNO_QUERY_THROW);
    EXPECT_TRUE(props->getPropertyValue(rtl::OUString::createFromAscii(name)) >>= value) << name;
    return value;
}

TEST_F(CalcLink, PlacesAPictureBesideTheBlockAnchoredToItsCell) {
    EXPECT_TRUE(backend_->capabilities().placesPictures);
    open("Picture.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Picture.xlsx");
    std::string sheet;
    com.addSheetLast("", sheet);
    com.attachActive();
    const DenseValueBlock block = reportBlock();
    const SheetPicture picture = pictureAt(6, 2);  // F2, right of C2:E10
    com.writeRange(3, 5, 2, 10, block, &picture);

    expectReadBack(backend_->readRange({3, 5, 2, 10}), block);
    EXPECT_EQ(office_->formatCode("Picture.xlsx", sheet, 4, 5), "0.000");

    const Reference<css::container::XIndexAccess> shapes = office_->shapes("Picture.xlsx", sheet);
    ASSERT_EQ(shapes->getCount(), 1);
    const Reference<css::drawing::XShape> shape(shapes->getByIndex(0), UNO_QUERY_THROW);
    EXPECT_TRUE(Reference<css::lang::XServiceInfo>(shape, UNO_QUERY_THROW)
                    ->supportsService("com.sun.star.drawing.GraphicObjectShape"));
    EXPECT_EQ(calc::toUtf8(property<rtl::OUString>(shape, "Name")), picture.name);
    EXPECT_EQ(calc::toUtf8(property<rtl::OUString>(shape, "Title")), picture.name);
    EXPECT_EQ(calc::toUtf8(property<rtl::OUString>(shape, "Description")), picture.description);

    // Anchored to the cell, whose top-left corner it shares.
    const Reference<css::sheet::XCellAddressable> anchor(
        property<Reference<css::uno::XInterface>>(shape, "Anchor"), UNO_QUERY);
    ASSERT_TRUE(anchor.is()) << "the picture is not anchored to a cell";
    EXPECT_EQ(anchor->getCellAddress().Column, 5);
    EXPECT_EQ(anchor->getCellAddress().Row, 1);
    const auto corner = property<css::awt::Point>(
        office_->sheet("Picture.xlsx", sheet)->getCellByPosition(5, 1), "Position");
    EXPECT_EQ(shape->getPosition().X, corner.X);
    EXPECT_EQ(shape->getPosition().Y, corner.Y);

    // 120 x 90 pixels at 96 per inch, in hundredths of a millimetre.
    EXPECT_NEAR(shape->getSize().Width, 3175, 1);
    EXPECT_NEAR(shape->getSize().Height, 2381.25, 1);
    const auto graphic = property<Reference<css::graphic::XGraphic>>(shape, "Graphic");
    ASSERT_TRUE(graphic.is());
    const auto pixels = property<css::awt::Size>(graphic, "SizePixel");
    EXPECT_EQ(pixels.Width, 3);
    EXPECT_EQ(pixels.Height, 2);

    // Written again over its rectangle, the report's picture replaces the
    // earlier one at its cell; a picture at another cell stays.
    const SheetPicture below = pictureAt(6, 20);
    com.writeRange(3, 5, 20, 28, block, &below);
    com.writeRange(3, 5, 2, 10, block, &picture);
    ASSERT_EQ(shapes->getCount(), 2);
    std::vector<sal_Int32> rows;
    for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
        const Reference<css::sheet::XCellAddressable> at(
            property<Reference<css::uno::XInterface>>(
                Reference<css::uno::XInterface>(shapes->getByIndex(i), UNO_QUERY), "Anchor"),
            UNO_QUERY);
        rows.push_back(at.is() ? at->getCellAddress().Row : -1);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<sal_Int32>{1, 19}));
}

// The save reads the report's rectangle through Calc too: a note under it
// refuses the save, nothing changed; an earlier report at the cell is
// replaced without asking, no cell of it left, its diagram replaced.
TEST_F(CalcLink, ASaveReadsItsRectangleFirstAndReplacesItsOwnReport) {
    open("Over.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Over.xlsx");
    std::string sheet;
    com.addSheetLast("", sheet);
    com.attachActive();
    DenseValueBlock note(1, 1);
    note.set(1, 1, CellValue::makeText("note"));
    com.writeRange(3, 3, 12, 12, note);
    const auto calculated = [](AnalysisModel& m, int groups) {
        std::vector<std::vector<std::string>> t(static_cast<std::size_t>(groups) + 1);
        t[0] = {"", "b1", "b2", "b3", "b4", "b5", "b6"};
        for (int g = 1; g <= groups; ++g) {
            t[static_cast<std::size_t>(g)].push_back("g" + std::to_string(g));
            for (int b = 1; b <= 6; ++b)
                t[static_cast<std::size_t>(g)].push_back(
                    std::to_string(b == 1 && g <= 2 ? 3 - g : g));
        }
        m.loadTable(t, std::nullopt);
        m.calculate();
    };
    SaveRequest request;
    request.book = "Over.xlsx";
    request.newSheet = false;
    request.sheet = sheet;
    request.col = 3;
    request.row = 4;
    AnalysisModel five;
    calculated(five, 5);
    try {
        saveReport(five, com, request);
        FAIL() << "saved over the note";
    } catch (const OverwriteRefusedError& e) {
        EXPECT_EQ(e.cover().filled, 1);
        EXPECT_EQ(rangeText(e.cover().block), "C4:I23");
    }
    EXPECT_TRUE(backend_->readRange({3, 9, 4, 11}).ref(1, 1).isEmpty());
    EXPECT_EQ(backend_->readRange({3, 3, 12, 12}).ref(1, 1).text, "note");

    // At C30: 8 groups with the diagram at M30, then 3 with it at H30.
    request.row = 30;
    SheetPicture picture = pictureAt(1, 1);
    request.picture = &picture;
    AnalysisModel eight;
    calculated(eight, 8);
    saveReport(eight, com, request);
    AnalysisModel three;
    calculated(three, 3);
    saveReport(three, com, request);
    const DenseValueBlock after = backend_->readRange({3, 12, 30, 52});
    for (std::int32_t r = 1; r <= after.rows(); ++r)
        for (std::int32_t c = 1; c <= after.cols(); ++c)
            if (r > 18 || c > 5) {
                EXPECT_TRUE(after.ref(r, c).isEmpty()) << cellAddress(c + 2, r + 29);
            }
    EXPECT_EQ(after.ref(1, 1).text, "FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA");
    const Reference<css::container::XIndexAccess> shapes = office_->shapes("Over.xlsx", sheet);
    ASSERT_EQ(shapes->getCount(), 1);
    const Reference<css::sheet::XCellAddressable> at(
        property<Reference<css::uno::XInterface>>(
            Reference<css::uno::XInterface>(shapes->getByIndex(0), UNO_QUERY), "Anchor"),
        UNO_QUERY);
    ASSERT_TRUE(at.is());
    EXPECT_EQ(at->getCellAddress().Column, 7);  // H
    EXPECT_EQ(at->getCellAddress().Row, 29);
}

// Each refusal leaves the sheet as it was: no picture, the cells unchanged.
TEST_F(CalcLink, ARefusedPictureWriteLeavesNeitherThePictureNorTheValues) {
    struct Case {
        const char* what;
        std::string png;
        std::function<void(Office&, const std::string& book)> prepare;
        const char* error;
    };
    const Case cases[] = {
        {"protected sheet", kPng,
         [](Office& o, const std::string& book) { o.protect(book, "Data"); },
         "The sheet 'Data' of the book"},
        {"no PNG", "GIF89a not a png", nullptr, "The picture could not be read"},
        // The signature passes; the office finds no image after it.
        {"broken PNG", kPng.substr(0, 8) + std::string(40, '\x07'), nullptr,
         "The picture could not be read"},
        // Calc refuses values over part of an array formula, after the
        // picture was added.
        {"values refused", kPng,
         [](Office& o, const std::string& book) { o.arrayFormula(book, "Data", "D3:E4", "=1+1"); },
         "could not write the cells C3:D3"},
    };
    DenseValueBlock block(1, 2);
    block.set(1, 1, CellValue::makeNumber(9));
    block.set(1, 2, CellValue::makeNumber(8));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = open("Refused" + std::to_string(n++) + ".xlsx");
        if (c.prepare) c.prepare(*office_, book);
        SpreadsheetLink com(backend_);
        com.activateBook(book);
        com.activateSheet("Data");
        const DenseValueBlock before = backend_->readRange({3, 5, 3, 4});  // C3:E4
        const sal_Int32 shapesBefore = office_->shapes(book, "Data")->getCount();
        const SheetPicture picture = pictureAt(6, 3, c.png);

        EXPECT_ERROR(com.writeRange(3, 4, 3, 3, block, &picture), c.error);
        EXPECT_EQ(office_->shapes(book, "Data")->getCount(), shapesBefore);
        expectReadBack(backend_->readRange({3, 5, 3, 4}), before);
        EXPECT_EQ(office_->formatCode(book, "Data", 3, 3), "General");
    }
}

// ---------------------------------------------------------------------------
// An office of the test's own, which goes away.

class OwnOffice {
  public:
    explicit OwnOffice(const std::string& pipeName) : pipe_(pipeName) {
        profile_ = fs::temp_directory_path() / ("rankora-office-" + pipeName);
        fs::create_directories(profile_ / "user");
        std::ofstream(profile_ / "user" / "registrymodifications.xcu")
            << R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";
    }
    ~OwnOffice() {
        stop();
        fs::remove_all(profile_);
    }

    std::string connection() const { return "pipe,name=" + pipe_ + ";urp;"; }

    // Starts the office in a process group of its own and waits until it answers.
    bool start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const std::string profile = "-env:UserInstallation=file://" + profile_.string();
            const std::string accept = "--accept=" + connection();
            ::execlp("soffice", "soffice", "--headless", "--invisible", "--nologo", "--norestore",
                     "--nodefault", "--nolockcheck", profile.c_str(), accept.c_str(), nullptr);
            ::_exit(127);
        }
        const auto probe = makeCalcBackend(connection());
        for (int i = 0; i < 240; ++i) {
            try {
                probe->connect();
                return true;
            } catch (const Error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }
        return false;
    }

    // Ends the whole office at once, as a crash would. The pipe it leaves
    // behind is removed; the next start takes the same name.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::error_code ignored;
        fs::remove(fs::path("/tmp") / ("OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipe_),
                   ignored);
    }

    // Ends the office cleanly, so that it leaves nothing behind.
    void stop() {
        if (pid_ <= 0) return;
        try {
            css::frame::Desktop::create(calc::resolveOffice(connection()))->terminate();
        } catch (const css::uno::Exception&) {
            // The bridge goes down with the office.
        }
        for (int i = 0; i < 40; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ::kill(-pid_, SIGKILL);  // helpers of the office, if any are left
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill();
    }

  private:
    std::string pipe_;
    fs::path profile_;
    pid_t pid_ = -1;
};

TEST(CalcLinkLostOffice, AnOfficeThatGoesAwayIsAnErrorAndTheNextCommandReconnects) {
    if (!officeConnection()) GTEST_SKIP() << "office tests run through scripts/office-test.sh";
    OwnOffice office("rankora_lost_" + std::to_string(::getpid()));
    ASSERT_TRUE(office.start());
    const auto backend = makeCalcBackend(office.connection());
    SpreadsheetLink com(backend);
    com.addBook();
    com.attachActive();
    EXPECT_TRUE(com.connected());

    office.kill();
    // The transfer still holds the old connection; it fails cleanly.
    DenseValueBlock block(1, 1);
    EXPECT_ERROR(com.writeRange(1, 1, 1, 1, block), "No LibreOffice Calc is listening");
    EXPECT_ERROR(com.addBook(), "soffice --calc --accept=\"" + office.connection() + "\"");

    ASSERT_TRUE(office.start());
    com.addBook();
    com.attachActive();
    com.writeRange(1, 1, 1, 1, block);
    EXPECT_EQ(com.currentWorksheet(), "Sheet1");
}

}  // namespace
}  // namespace rankora
