#include "backend_contract.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>

#include "analysis/details.h"
#include "analysis/model.h"
#include "core/error.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/detailsblock.h"
#include "link/namechoice.h"
#include "link/spreadsheetlink.h"
#include "testpicture.h"

namespace rankora::testing {

void BackendContract::SetUp() {
    std::string whyNot;
    under_ = GetParam().make(whyNot);
    if (!under_) GTEST_SKIP() << whyNot;
    backend_ = under_->backend();
}

void BackendContract::TearDown() {
    backend_.reset();
    under_.reset();
}

std::string BackendContract::makeBook(const std::string& name, const BookContents& contents) {
    return under_->makeBook(name, contents);
}

std::vector<std::string> BackendContract::sheetNames() {
    std::vector<std::string> names;
    for (const SheetInfo& s : backend_->sheets()) names.push_back(s.name);
    return names;
}

std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& png) {
    // The signature, then IHDR: length, type, width and height big-endian.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    const auto big32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(png[at + i]);
        return v;
    };
    return {big32(16), big32(20)};
}

namespace {

using ::testing::HasSubstr;
using Kind = CellValue::Kind;
using Names = std::vector<std::string>;

CellValue num(double v) {
    return CellValue::makeNumber(v);
}
CellValue text(std::string s) {
    return CellValue::makeText(std::move(s));
}

// The message of the rankora::Error that f throws; "<no error>" when it
// throws none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

MATCHER_P(ContainsIgnoringCase, part, "contains \"" + std::string(part) + "\" in any letter case") {
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    return lower(arg).find(lower(part)) != std::string::npos;
}

// The cells of a table whose top-left cell is at (col, row), empty ones left out.
std::vector<std::pair<std::string, CellValue>> tableAt(
    std::int32_t col, std::int32_t row, const std::vector<std::vector<CellValue>>& lines) {
    std::vector<std::pair<std::string, CellValue>> cells;
    for (std::size_t r = 0; r < lines.size(); ++r)
        for (std::size_t c = 0; c < lines[r].size(); ++c)
            if (!lines[r][c].isEmpty())
                cells.emplace_back(cellAddress(col + static_cast<std::int32_t>(c),
                                               row + static_cast<std::int32_t>(r)),
                                   lines[r][c]);
    return cells;
}

// The book most cases open: a data table on "Data" (active), one cell of
// each kind on "Kinds", a text on "Notes", and last a chart sheet.
BookContents studyBook() {
    BookContents book;
    book.sheets.push_back({"Data", tableAt(2, 2,
                                           {
                                               {text("block"), text("t1"), text("t2"), text("t3")},
                                               {text("r1"), num(1.5), num(2), num(3)},
                                               {text("r2"), num(2.5), num(1), num(3)},
                                               {text("r3"), num(1.5), num(3), num(2)},
                                               {text("r4"), num(4), num(4), num(1)},
                                               {text("r5"), num(3), num(2.25), num(4)},
                                               {text("r6"), num(6), num(5), num(7)},
                                           })});
    book.sheets.push_back({"Kinds", tableAt(1, 1,
                                            {{
                                                num(1.25),
                                                text("text"),
                                                CellValue::makeLogical(true),
                                                CellValue::makeDate(41883),  // 2014-09-01
                                                {},
                                                CellValue::makeError("#DIV/0!"),
                                                text("  12  "),  // blanks around a text are kept
                                                num(-7),
                                            }})});
    book.sheets.push_back({"Notes", {{"A1", text("Measurements for the link tests")}}});
    book.sheets.push_back({"Chart", {}, true});
    book.active = "Data";
    return book;
}

const SheetContents& sheetOf(const BookContents& book, const std::string& name) {
    for (const SheetContents& s : book.sheets)
        if (s.name == name) return s;
    throw std::runtime_error("no sheet " + name);
}

// What a rectangle of the sheet holds.
DenseValueBlock blockOf(const SheetContents& sheet, const CellRange& range) {
    DenseValueBlock block(range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
    for (const auto& [address, value] : sheet.cells) {
        const CellRange at = parseRange(address);
        if (at.firstCol >= range.firstCol && at.firstCol <= range.lastCol &&
            at.firstRow >= range.firstRow && at.firstRow <= range.lastRow)
            block.set(at.firstRow - range.firstRow + 1, at.firstCol - range.firstCol + 1, value);
    }
    return block;
}

// The cells as they come back: integers are numbers in a sheet.
void expectReadBack(const DenseValueBlock& read, const ValueBlock& written) {
    ASSERT_EQ(read.rows(), written.rows());
    ASSERT_EQ(read.cols(), written.cols());
    for (std::int32_t r = 1; r <= read.rows(); ++r)
        for (std::int32_t c = 1; c <= read.cols(); ++c) {
            CellValue want = written.at(r, c);
            if (want.kind == Kind::Integer) want.kind = Kind::Number;
            EXPECT_EQ(read.at(r, c), want) << "[" << r << ", " << c << "]";
        }
}

// A block of 9 rows and 3 columns with every kind the save command writes.
DenseValueBlock reportBlock() {
    DenseValueBlock b(9, 3);
    for (std::int32_t r = 1; r <= 9; ++r) {
        b.set(r, 1, text("row " + std::to_string(r)));
        b.set(r, 2, num(r + 0.123456));
        b.set(r, 3, CellValue::makeInteger(r * 10));
    }
    b.set(4, 2, {});
    b.set(9, 3, text("  *  "));
    return b;
}

// A calculated analysis of k groups by 6 blocks, significant, with a comparison.
void calculated(AnalysisModel& model, int groups) {
    std::vector<std::vector<std::string>> t(static_cast<std::size_t>(groups) + 1);
    t[0] = {"", "b1", "b2", "b3", "b4", "b5", "b6"};
    for (int g = 1; g <= groups; ++g) {
        auto& line = t[static_cast<std::size_t>(g)];
        line.push_back("g" + std::to_string(g));
        for (int b = 1; b <= 6; ++b) line.push_back(std::to_string(b == 1 && g <= 2 ? 3 - g : g));
    }
    model.loadTable(t, std::nullopt);
    model.calculate();
}

// ---------------------------------------------------------------------------
// Books and sheets

TEST_P(BackendContract, ListsTheOpenBooksInOrderAndSelectsTheActiveOne) {
    const BookContents study = studyBook();
    const std::string first = makeBook("First.xlsx", study);
    // Only personal.xls and .xlsb are the spreadsheet's macro books, hidden.
    const std::string personal = makeBook("personal.xlsx", study);
    const std::string third = makeBook("Third book.xlsx", study);
    EXPECT_EQ(first, "First.xlsx");
    EXPECT_EQ(third, "Third book.xlsx");
    EXPECT_EQ(backend().books(), (Names{first, personal, third}));
    backend().activateBook("third BOOK.xlsx");
    EXPECT_EQ(backend().activeBook(), third);
    backend().activateBook("PERSONAL.XLSX");
    EXPECT_EQ(backend().activeBook(), personal);

    SpreadsheetLink link(sharedBackend());
    NameChoice box;
    box.append("earlier");
    EXPECT_TRUE(link.listBooks(box));
    EXPECT_EQ(box.items(), (Names{"earlier", first, personal, third}));
    EXPECT_EQ(box.text(), personal);
    // Listed again, the books are appended again; the active book's first
    // entry is selected.
    link.listBooks(box);
    EXPECT_EQ(box.items().size(), 7u);
    EXPECT_EQ(box.selected(), 2);
    EXPECT_FALSE(link.connected());

    link.activateBook("first.XLSX");
    EXPECT_EQ(link.currentWorkbook(), first);
    EXPECT_EQ(link.currentWorksheet(), "Data");
    EXPECT_EQ(backend().activeBook(), first);
    EXPECT_FALSE(link.connected());
}

TEST_P(BackendContract, AttachActiveTakesTheBookAndSheetInFront) {
    const std::string first = makeBook("first.xlsx", studyBook());
    BookContents notes = studyBook();
    notes.active = "Notes";
    const std::string second = makeBook("second.xlsx", notes);
    SpreadsheetLink link(sharedBackend());
    link.attachActive();
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(link.currentWorkbook(), second);
    EXPECT_EQ(link.currentWorksheet(), "Notes");

    link.activateBook("FIRST.XLSX");
    EXPECT_FALSE(link.connected());  // a self-contained operation ends disconnected
    EXPECT_EQ(link.currentWorkbook(), first);
    EXPECT_EQ(link.currentWorksheet(), "Data");
}

TEST_P(BackendContract, ListsWorksheetsOnlyAndRefusesAChartSheetAsTheWorksheet) {
    const std::string book = makeBook("Chart.xlsx", studyBook());
    const std::vector<SheetInfo> sheets = backend().sheets();
    ASSERT_EQ(sheets.size(), 4u);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Data", true}, {"Kinds", true}, {"Notes", true}, {"Chart", false}};
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(sheets[i].name, expected[i].first);
        EXPECT_EQ(sheets[i].worksheet, expected[i].second) << sheets[i].name;
    }

    SpreadsheetLink link(sharedBackend());
    link.activateSheet("notes");
    EXPECT_EQ(link.currentWorksheet(), "Notes");
    NameChoice box;
    box.append("stale");
    EXPECT_TRUE(link.listSheets(box));
    EXPECT_EQ(box.items(), (Names{"Data", "Kinds", "Notes"}));
    EXPECT_EQ(box.text(), "Notes");

    // The chart sheet is activated, and then refused as the worksheet, named
    // (as a chart sheet where the spreadsheet tells them apart).
    const std::string refused = errorOf([&] { link.activateSheet("chart"); });
    EXPECT_THAT(refused, HasSubstr("The sheet 'Chart' is "));
    EXPECT_THAT(refused, HasSubstr("worksheet"));
    if (sheets[3].chart) {
        EXPECT_THAT(refused, HasSubstr("'Chart' is a chart sheet"));
    }
    EXPECT_EQ(link.currentWorksheet(), "Notes");
    EXPECT_EQ(backend().activeSheet(), "Chart");
    EXPECT_THAT(errorOf([&] { link.attachActive(); }), HasSubstr("'Chart' is not a worksheet"));
    EXPECT_THAT(errorOf([&] { link.listSheets(box); }), HasSubstr("'Chart' is not a worksheet"));
    // The book can still be chosen, to add a sheet to or activate a worksheet.
    link.activateBook(book);
    EXPECT_EQ(link.currentWorkbook(), book);
    EXPECT_EQ(link.currentWorksheet(), "");
    EXPECT_FALSE(link.connected());
}

TEST_P(BackendContract, UnknownNamesAreErrorsAndActivateNothing) {
    const std::string book = makeBook("Known.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    link.activateSheet("Notes");

    EXPECT_THAT(errorOf([&] { link.activateBook("Unknown.xlsx"); }), HasSubstr("'Unknown.xlsx'"));
    const std::string missing = errorOf([&] { link.activateSheet("Missing"); });
    EXPECT_THAT(missing, HasSubstr("'Missing'"));
    EXPECT_THAT(missing, HasSubstr("'Known.xlsx'"));
    EXPECT_EQ(link.currentWorkbook(), book);
    EXPECT_EQ(link.currentWorksheet(), "Notes");
    EXPECT_EQ(backend().activeBook(), book);
    EXPECT_EQ(backend().activeSheet(), "Notes");
}

TEST_P(BackendContract, WithNoBookOpenTheListsStayEmpty) {
    SpreadsheetLink link(sharedBackend());
    NameChoice books;
    NameChoice sheets;
    sheets.append("stale");
    EXPECT_TRUE(link.listBooks(books));
    EXPECT_TRUE(link.listSheets(sheets));
    EXPECT_TRUE(books.items().empty());
    EXPECT_TRUE(sheets.items().empty());
    EXPECT_FALSE(link.connected());
    EXPECT_THROW(link.attachActive(), Error);
}

TEST_P(BackendContract, AddsASheetAfterTheLastOneChartSheetsIncluded) {
    const std::string book = makeBook("Add.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    std::string name = "unset";
    link.addSheetLast("", name);
    // The spreadsheet's own name for it, which no other sheet has.
    Names expected = {"Data", "Kinds", "Notes", "Chart"};
    EXPECT_FALSE(name.empty());
    for (const std::string& other : expected) EXPECT_FALSE(sameName(name, other)) << name;
    expected.push_back(name);
    EXPECT_EQ(sheetNames(), expected);
    EXPECT_EQ(backend().activeSheet(), name);
    EXPECT_EQ(link.currentWorksheet(), name);
    EXPECT_TRUE(backend().usedRange().empty());

    link.addSheetLast("Results", name);
    EXPECT_EQ(name, "Results");
    expected.push_back("Results");
    EXPECT_EQ(sheetNames(), expected);
    EXPECT_EQ(link.currentWorksheet(), "Results");
    EXPECT_FALSE(link.connected());
}

TEST_P(BackendContract, ARefusedSheetNameLeavesTheNewSheetUnderTheSpreadsheetsName) {
    const std::string book = makeBook("Names.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    for (const std::string& name :
         {std::string("a:b"), std::string("x/y"), std::string("[1]"), std::string("what?"),
          std::string(32, 'x'), std::string("'quoted'"), std::string("DATA")}) {
        SCOPED_TRACE(name);
        const std::size_t count = sheetNames().size();
        std::string finalName = "untouched";
        // The refusal names the name (or, for one taken, the sheet that has it).
        EXPECT_THAT(errorOf([&] { link.addSheetLast(name, finalName); }),
                    ContainsIgnoringCase("'" + name + "'"));
        EXPECT_EQ(finalName, "untouched");
        const Names names = sheetNames();
        ASSERT_EQ(names.size(), count + 1);
        EXPECT_EQ(backend().activeSheet(), names.back());
        EXPECT_EQ(link.currentWorksheet(), names.back());
    }
    // Names at the limits are taken, and read back as given.
    for (const std::string& name : {std::string(31, 'y'), std::string("Résumé 1")}) {
        std::string finalName;
        link.addSheetLast(name, finalName);
        EXPECT_EQ(finalName, name);
        EXPECT_EQ(sheetNames().back(), name);
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST_P(BackendContract, ReadsTheTableOfTheActiveSheet) {
    const BookContents study = studyBook();
    const std::string book = makeBook("Read.xlsx", study);
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    link.activateSheet("notes");
    link.activateSheet("data");
    EXPECT_EQ(link.currentWorksheet(), "Data");
    EXPECT_EQ(rangeText(backend().usedRange()), "B2:E8");

    EXPECT_FALSE(link.connected());
    const CellRange around{1, 6, 1, 9};  // A1:F9, the table with a margin
    const DenseValueBlock block =
        link.readRange(around.firstCol, around.lastCol, around.firstRow, around.lastRow);
    EXPECT_TRUE(link.connected());  // the block transfers stay connected
    ASSERT_EQ(block.rows(), 9);
    ASSERT_EQ(block.cols(), 6);
    const DenseValueBlock expected = blockOf(sheetOf(study, "Data"), around);
    for (std::int32_t r = 1; r <= 9; ++r)
        for (std::int32_t c = 1; c <= 6; ++c)
            EXPECT_EQ(block.at(r, c), expected.at(r, c)) << cellAddress(c, r);
}

TEST_P(BackendContract, ReadsEveryKindOfCell) {
    const BookContents study = studyBook();
    const std::string book = makeBook("Kinds.xlsx", study);
    backend().activateSheet("Kinds");
    const CellRange row{1, 9, 1, 1};
    const DenseValueBlock expected = blockOf(sheetOf(study, "Kinds"), row);
    const DenseValueBlock read = backend().readRange(row);
    ASSERT_EQ(read.cols(), 9);
    for (std::int32_t c = 1; c <= 9; ++c) EXPECT_EQ(read.at(1, c), expected.at(1, c)) << c;

    // The cells that hold something, in order, as the overwrite check reads
    // them; a rectangle beyond the used cells gives no more.
    for (const CellRange& range : {row, CellRange{1, 12, 1, 4}}) {
        std::vector<std::tuple<std::int32_t, std::int32_t, CellValue>> visited;
        backend().readCells(range, [&](std::int32_t r, std::int32_t c, const CellValue& v) {
            visited.emplace_back(r, c, v);
        });
        std::vector<std::tuple<std::int32_t, std::int32_t, CellValue>> filled;
        for (std::int32_t c = 1; c <= 9; ++c)
            if (!expected.at(1, c).isEmpty()) filled.emplace_back(1, c, expected.at(1, c));
        EXPECT_EQ(visited, filled) << rangeText(range);
    }
}

TEST_P(BackendContract, ARangeBeyondTheSheetIsRefusedNamingIt) {
    makeBook("Edge.xlsx", studyBook());
    DenseValueBlock block(2, 2);
    block.set(1, 1, num(1));
    for (const CellRange& beyond : {CellRange{1, 2, kMaxSheetRows, kMaxSheetRows + 1},
                                    CellRange{kMaxSheetColumns, kMaxSheetColumns + 1, 1, 2}}) {
        const std::string where = rangeText(beyond);
        SCOPED_TRACE(where);
        EXPECT_THAT(errorOf([&] { backend().readRange(beyond); }), HasSubstr(where));
        EXPECT_THAT(errorOf([&] {
                        backend().readCells(beyond,
                                            [](std::int32_t, std::int32_t, const CellValue&) {});
                    }),
                    HasSubstr(where));
        EXPECT_THAT(errorOf([&] { backend().writeRange(beyond, block, "0.000"); }),
                    HasSubstr(where));
        // The link refuses it before the spreadsheet is asked.
        SpreadsheetLink link(sharedBackend());
        EXPECT_THAT(errorOf([&] {
                        link.readRange(beyond.firstCol, beyond.lastCol, beyond.firstRow,
                                       beyond.lastRow);
                    }),
                    HasSubstr(where + " lies beyond the last cell of a sheet"));
    }
}

// ---------------------------------------------------------------------------
// Writing

TEST_P(BackendContract, WritesABlockAtItsCellsInTheNumberFormat) {
    const std::string book = makeBook("Save.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    std::string sheet;
    link.addSheetLast("", sheet);
    link.attachActive();
    const DenseValueBlock block = reportBlock();
    // A block of another size than its rectangle is refused before anything is written.
    EXPECT_THROW(link.writeRange(3, 5, 2, 11, block), Error);
    link.writeRange(3, 5, 2, 10, block);  // [1, 1] lands in C2, [9, 3] in E10
    EXPECT_TRUE(link.connected());

    expectReadBack(under().cells(book, sheet, {3, 5, 2, 10}), block);
    const DenseValueBlock around = under().cells(book, sheet, {1, 6, 1, 11});
    for (std::int32_t r = 1; r <= 11; ++r)
        for (std::int32_t c = 1; c <= 6; ++c)
            if (r == 1 || r == 11 || c < 3 || c == 6) {
                EXPECT_TRUE(around.at(r, c).isEmpty()) << cellAddress(c, r);
            }
    EXPECT_EQ(rangeText(backend().usedRange()), "C2:E10");
    expectReadBack(link.readRange(3, 5, 2, 10), block);
    // The cells written with a value take the number format; others keep theirs.
    for (const auto& [col, row] : {std::pair{3, 2}, {4, 2}, {5, 3}, {4, 10}, {5, 10}})
        EXPECT_EQ(under().numberFormat(book, sheet, col, row), "0.000") << cellAddress(col, row);
    EXPECT_EQ(under().numberFormat(book, sheet, 6, 10), "General");
}

// A block on a sheet the link just made takes the whole of its format: the
// number formats of its parts, a wrapped area merged, the widths of its
// columns; a column given no width keeps the sheet's (each spreadsheet has
// its own standard width).
TEST_P(BackendContract, LaysOutABlockOnASheetItMade) {
    const std::string book = makeBook("Layout.xlsx", studyBook());
    if (!backend().capabilities().formatsBlocks)
        GTEST_SKIP() << "this link writes number formats only";
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    std::string sheet;
    link.addSheetLast("", sheet);
    link.attachActive();
    DenseValueBlock block(4, 4);
    block.set(1, 1, text("df:"));
    block.set(1, 2, num(12));
    block.set(1, 3, num(0.00001));
    block.set(1, 4, num(0.5));
    block.set(2, 2, num(3));
    block.set(2, 3, num(0.04321));
    block.set(3, 1, text("A paragraph that wraps in the area it is given, from the top."));
    const std::string pFormat = R"([<0.0001]"< 0.0001";0.0000)";
    BlockFormat format;
    format.parts = {{{2, 2, 1, 2}, "0"}, {{3, 3, 1, 2}, pFormat}};
    format.wrapped = {{1, 4, 3, 4}};
    format.columnWidths = {20, 0, 11.5, 9};
    link.writeRange(2, 5, 2, 5, block, nullptr, format);  // B2:E5

    expectReadBack(under().cells(book, sheet, {2, 5, 2, 5}), block);
    const struct {
        std::int32_t col, row;
        std::string format;
    } formats[] = {{2, 2, "0.000"}, {3, 2, "0"},     {3, 3, "0"},    {4, 2, pFormat},
                   {4, 3, pFormat}, {5, 2, "0.000"}, {3, 4, "0.000"}};
    for (const auto& f : formats)
        EXPECT_EQ(under().numberFormat(book, sheet, f.col, f.row), f.format)
            << cellAddress(f.col, f.row);
    const double untouched = under().columnWidth(book, sheet, 6);
    EXPECT_NEAR(under().columnWidth(book, sheet, 2), 20, 0.1);
    EXPECT_NEAR(under().columnWidth(book, sheet, 3), untouched, 0.01);
    EXPECT_NEAR(under().columnWidth(book, sheet, 4), 11.5, 0.1);
    EXPECT_NEAR(under().columnWidth(book, sheet, 5), 9, 0.1);
    EXPECT_TRUE(under().wrappedArea(book, sheet, {2, 5, 4, 5}));
    EXPECT_FALSE(under().wrappedArea(book, sheet, {2, 5, 2, 3}));
}

TEST_P(BackendContract, OverwritesARectangleOfAnExistingSheet) {
    const std::string book = makeBook("Overwrite.xlsx", studyBook());
    // A comma as the reader's decimal separator still means three decimals;
    // the spreadsheet keeps them in its own notation.
    SpreadsheetLink link(sharedBackend(), ',');
    link.activateBook(book);
    link.activateSheet("Data");
    DenseValueBlock block(2, 2);
    block.set(1, 2, num(0.5));
    block.set(2, 1, text("x"));
    block.set(2, 2, CellValue::makeInteger(-3));
    link.writeRange(3, 4, 3, 4, block);  // C3:D4, over numbers

    const DenseValueBlock read = under().cells(book, "Data", {2, 5, 3, 5});  // B3:E5
    EXPECT_EQ(read.at(1, 1), text("r1"));
    EXPECT_EQ(read.at(1, 2), CellValue::makeEmpty());  // an empty cell clears the 1.5 there
    EXPECT_EQ(read.at(1, 3), num(0.5));
    EXPECT_EQ(read.at(2, 2), text("x"));
    EXPECT_EQ(read.at(2, 3), num(-3));
    EXPECT_EQ(read.at(1, 4), num(3));    // E3 unchanged
    EXPECT_EQ(read.at(3, 2), num(1.5));  // C5 unchanged
    expectReadBack(backend().readRange({3, 4, 3, 4}), block);
    EXPECT_EQ(under().numberFormat(book, "Data", 3, 3), "0.000");
    EXPECT_EQ(under().numberFormat(book, "Data", 4, 3), "0.000");
    EXPECT_EQ(under().numberFormat(book, "Data", 4, 4), "0.000");
    EXPECT_EQ(under().numberFormat(book, "Data", 5, 3), "General");
}

TEST_P(BackendContract, WritesIntoANewBookThatBecomesActive) {
    const std::string existing = makeBook("Existing.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.addBook();
    const Names books = backend().books();
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books.front(), existing);
    std::string added = backend().activeBook();
    EXPECT_EQ(added, books.back());
    NameChoice sheets;
    link.listSheets(sheets);
    EXPECT_EQ(sheets.items(), Names{"Sheet1"});
    EXPECT_FALSE(link.connected());

    if (backend().capabilities().newBooksAreFiles)
        backend().setNewBookPath(added, under().newBookFile("New book.xlsx"));
    // The transfer attaches by itself and stays attached.
    const DenseValueBlock block = reportBlock();
    link.writeRange(1, 3, 1, 9, block);
    EXPECT_TRUE(link.connected());
    added = backend().activeBook();  // a book kept in a file is named by it once saved
    expectReadBack(link.readRange(1, 3, 1, 9), block);
    expectReadBack(under().cells(added, "Sheet1", {1, 3, 1, 9}), block);
    EXPECT_EQ(under().numberFormat(added, "Sheet1", 2, 9), "0.000");
}

TEST_P(BackendContract, ARefusedWriteChangesNothing) {
    const std::string book = makeBook("Guarded.xlsx", studyBook());
    const std::string why = under().refuseWrites(book, "Data");
    const std::string whole = under().wholeBook(book);
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    link.activateSheet("Data");
    DenseValueBlock block(1, 2);
    block.set(1, 1, num(9));
    block.set(1, 2, num(8));
    EXPECT_THAT(errorOf([&] { link.writeRange(3, 4, 3, 3, block); }), HasSubstr(why));
    const DenseValueBlock c3d3 = under().cells(book, "Data", {3, 4, 3, 3});
    EXPECT_EQ(c3d3.at(1, 1), num(1.5));
    EXPECT_EQ(c3d3.at(1, 2), num(2));
    EXPECT_EQ(backend().readRange({3, 3, 3, 3}).at(1, 1), num(1.5));
    EXPECT_EQ(under().numberFormat(book, "Data", 3, 3), "General");
    EXPECT_EQ(under().wholeBook(book), whole);
}

// ---------------------------------------------------------------------------
// Pictures

TEST_P(BackendContract, PlacesAPictureAtItsCellAndReplacesItThere) {
    const std::string book = makeBook("Picture.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    std::string sheet;
    link.addSheetLast("", sheet);
    link.attachActive();
    const DenseValueBlock block = reportBlock();
    const SheetPicture picture = pictureAt(6, 2);  // F2, right of C2:E10
    if (!backend().capabilities().placesPictures) {
        // Refused before anything changes.
        EXPECT_THROW(link.writeRange(3, 5, 2, 10, block, &picture), Error);
        EXPECT_TRUE(under().cells(book, sheet, {3, 3, 2, 2}).at(1, 1).isEmpty());
        return;
    }
    link.writeRange(3, 5, 2, 10, block, &picture);

    expectReadBack(under().cells(book, sheet, {3, 5, 2, 10}), block);
    EXPECT_EQ(under().numberFormat(book, sheet, 4, 6), "0.000");
    const std::vector<PictureSeen> seen = under().pictures(book, sheet);
    ASSERT_EQ(seen.size(), 1u);
    const PictureSeen& p = seen.front();
    EXPECT_EQ(p.name, under().pictureName(picture, sheet));
    EXPECT_EQ(p.description, picture.description);
    EXPECT_EQ(p.col, 6);
    EXPECT_EQ(p.row, 2);
    EXPECT_TRUE(p.movesWithCell);
    EXPECT_NEAR(p.width, 120, 0.05);
    EXPECT_NEAR(p.height, 90, 0.05);
    EXPECT_EQ(p.imageWidth, 3u);
    EXPECT_EQ(p.imageHeight, 2u);

    // Written again over its rectangle, the report's picture replaces the
    // earlier one at its cell; a picture at another cell stays.
    const SheetPicture below = pictureAt(6, 20);
    link.writeRange(3, 5, 20, 28, block, &below);
    link.writeRange(3, 5, 2, 10, block, &picture);
    std::vector<std::int32_t> rows;
    for (const PictureSeen& each : under().pictures(book, sheet)) rows.push_back(each.row);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::int32_t>{2, 20}));
}

// Each refusal leaves the sheet as it was: the earlier picture alone, the
// cells and their format unchanged.
TEST_P(BackendContract, ARefusedPictureWriteLeavesNeitherThePictureNorTheValues) {
    if (!backend().capabilities().placesPictures) GTEST_SKIP() << "this link places no pictures";
    struct Case {
        const char* what;
        SheetPicture picture;
        bool refuseWrites;
        const char* error;
    };
    SheetPicture noSize = pictureAt(6, 3);
    noSize.width = 0;
    const Case cases[] = {
        {"no PNG", pictureAt(6, 3, "GIF89a not a png"), false, "not a PNG image"},
        {"anchor beyond the sheet", pictureAt(kMaxSheetColumns + 1, 3), false,
         "beyond the last cell of the sheet"},
        {"no size", noSize, false, "cannot be shown"},
        {"writes refused", pictureAt(6, 3), true, ""},
    };
    DenseValueBlock block(1, 2);
    block.set(1, 1, num(9));
    block.set(1, 2, num(8));
    DenseValueBlock title(1, 1);
    title.set(1, 1, text("earlier"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = makeBook("Refused" + std::to_string(n++) + ".xlsx", studyBook());
        SpreadsheetLink link(sharedBackend());
        link.activateBook(book);
        link.activateSheet("Data");
        // An earlier report at A1 with its diagram, of the same name, at H1.
        const SheetPicture earlier = pictureAt(8, 1);
        link.writeRange(1, 1, 1, 1, title, &earlier);
        const std::string error = c.refuseWrites ? under().refuseWrites(book, "Data") : c.error;
        const std::string whole = under().wholeBook(book);

        EXPECT_THAT(errorOf([&] { link.writeRange(3, 4, 3, 3, block, &c.picture); }),
                    HasSubstr(error));
        const std::vector<PictureSeen> seen = under().pictures(book, "Data");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front().col, 8);
        EXPECT_EQ(seen.front().row, 1);
        const DenseValueBlock c3d3 = under().cells(book, "Data", {3, 4, 3, 3});
        EXPECT_EQ(c3d3.at(1, 1), num(1.5));
        EXPECT_EQ(c3d3.at(1, 2), num(2));
        EXPECT_EQ(under().numberFormat(book, "Data", 3, 3), "General");
        EXPECT_EQ(under().wholeBook(book), whole);
    }
}

// ---------------------------------------------------------------------------
// The save command over the link

// The save reads the report's rectangle through the link first: a note
// under it refuses the save, nothing changed; an earlier report at the cell
// is replaced without asking, no cell of it left, its diagram replaced.
TEST_P(BackendContract, ASaveReadsItsRectangleFirstAndReplacesItsOwnReport) {
    const std::string book = makeBook("Over.xlsx", studyBook());
    SpreadsheetLink link(sharedBackend());
    link.activateBook(book);
    std::string sheet;
    link.addSheetLast("", sheet);
    link.attachActive();
    DenseValueBlock note(1, 1);
    note.set(1, 1, text("note"));
    link.writeRange(3, 3, 12, 12, note);
    SaveRequest request;
    request.book = book;
    request.newSheet = false;
    request.sheet = sheet;
    request.col = 3;
    request.row = 4;
    request.date = "2025-01-01";
    AnalysisModel five;
    calculated(five, 5);
    try {
        saveReport(five, link, request);
        ADD_FAILURE() << "saved over the note";
    } catch (const OverwriteRefusedError& e) {
        EXPECT_EQ(e.cover().filled, 1);
        EXPECT_EQ(rangeText(e.cover().block), "C4:I23");
    }
    const DenseValueBlock untouched = under().cells(book, sheet, {3, 9, 4, 12});
    for (std::int32_t r = 1; r <= untouched.rows(); ++r)
        for (std::int32_t c = 1; c <= untouched.cols(); ++c)
            EXPECT_EQ(untouched.at(r, c), r == 9 && c == 1 ? text("note") : CellValue())
                << cellAddress(c + 2, r + 3);

    // At C30: 8 groups with the diagram at M30, then 3 with it at H30.
    const bool pictures = backend().capabilities().placesPictures;
    request.row = 30;
    const SheetPicture picture = pictureAt(1, 1);  // placed where the report says
    if (pictures) request.picture = &picture;
    AnalysisModel eight;
    calculated(eight, 8);
    saveReport(eight, link, request);
    AnalysisModel three;
    calculated(three, 3);
    saveReport(three, link, request);
    const DenseValueBlock after = under().cells(book, sheet, {3, 12, 30, 52});
    for (std::int32_t r = 1; r <= after.rows(); ++r)
        for (std::int32_t c = 1; c <= after.cols(); ++c)
            if (r > 18 || c > 5) {
                EXPECT_TRUE(after.at(r, c).isEmpty()) << cellAddress(c + 2, r + 29);
            }
    EXPECT_EQ(after.at(1, 1), text("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
    if (!pictures) return;
    const std::vector<PictureSeen> seen = under().pictures(book, sheet);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().col, 8);  // H
    EXPECT_EQ(seen.front().row, 30);
}

// A report in a new book goes on the book's first sheet, no empty sheet
// before it; the details follow on a sheet of their own.
TEST_P(BackendContract, AReportInANewBookGoesOnItsFirstSheet) {
    makeBook("Existing.xlsx", studyBook());
    AnalysisModel model;
    calculated(model, 3);
    const AnalysisDetails details(detailsInput(model), Adjustment::None);
    const DetailsBlock detailsBlock(details, {"g1", "g2", "g3"}, '.');
    SpreadsheetLink link(sharedBackend());
    SaveRequest request;
    request.newBook = true;
    request.date = "2026-12-24";
    request.setDetails(detailsBlock);
    const std::string file = under().newBookFile("Results.xlsx");
    if (!file.empty())
        request.onNewBook = [&](const std::string& name) { backend().setNewBookPath(name, file); };
    saveReport(model, link, request);
    const std::string book = backend().activeBook();
    EXPECT_EQ(sheetNames(), (Names{"Sheet1", "Sheet1 details"}));
    EXPECT_EQ(link.currentWorksheet(), "Sheet1");
    EXPECT_EQ(under().cells(book, "Sheet1", {1, 1, 1, 1}).at(1, 1),
              text("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
    EXPECT_EQ(under().cells(book, "Sheet1 details", {1, 1, 1, 1}).at(1, 1),
              text("DETAILS OF THE ANALYSIS"));
}

// A report on a sheet the save made fits its columns to its texts (the
// title needs the columns up to the version beside it); a report written
// over a sheet that was there leaves the user's widths as they were.
TEST_P(BackendContract, AReportFitsTheColumnsOnlyOfASheetItMade) {
    const std::string book = makeBook("Widths.xlsx", studyBook());
    AnalysisModel model;
    calculated(model, 3);
    SpreadsheetLink link(sharedBackend());
    SaveRequest request;
    request.book = book;
    request.col = 3;
    request.row = 4;
    request.date = "2026-12-24";
    saveReport(model, link, request);
    const std::string made = link.currentWorksheet();
    const auto width = [&](const std::string& sheet, std::int32_t col) {
        return under().columnWidth(book, sheet, col);
    };
    if (backend().capabilities().formatsBlocks) {
        // "FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA" over C, D and E, up to F.
        EXPECT_GT(width(made, 3) + width(made, 4) + width(made, 5), 45.0);
        EXPECT_NEAR(width(made, 2), width(made, 12), 0.01);  // left of the report: as it was
    }
    std::vector<double> before;
    for (std::int32_t col = 1; col <= 8; ++col) before.push_back(width("Data", col));
    request.newSheet = false;
    request.sheet = "Data";
    request.row = 30;
    saveReport(model, link, request);
    for (std::int32_t col = 1; col <= 8; ++col)
        EXPECT_EQ(width("Data", col), before[static_cast<std::size_t>(col - 1)]) << col;
}

// A report on a new sheet does not depend on the sheet that is active: a
// chart sheet there is no obstacle. A chart sheet named as the report's
// sheet is refused, the book as it was.
TEST_P(BackendContract, AReportGoesOnANewSheetWhicheverSheetIsActive) {
    BookContents contents = studyBook();
    contents.active = "Chart";
    const std::string book = makeBook("Report.xlsx", contents);
    AnalysisModel model;
    calculated(model, 3);
    SpreadsheetLink link(sharedBackend());
    SaveRequest request;
    request.book = book;
    request.date = "2026-12-24";
    saveReport(model, link, request);
    const Names names = sheetNames();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(link.currentWorksheet(), names.back());
    EXPECT_EQ(under().cells(book, names.back(), {1, 1, 1, 1}).at(1, 1),
              text("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));

    const std::string whole = under().wholeBook(book);
    request.newSheet = false;
    request.sheet = "Chart";
    const std::string refused = errorOf([&] { saveReport(model, link, request); });
    EXPECT_THAT(refused, HasSubstr("The sheet 'Chart' is "));
    EXPECT_THAT(refused, HasSubstr("worksheet"));
    if (backend().sheets()[3].chart) {
        EXPECT_THAT(refused, HasSubstr("'Chart' is a chart sheet"));
    }
    EXPECT_EQ(sheetNames(), names);
    EXPECT_EQ(under().wholeBook(book), whole);
}

}  // namespace
}  // namespace rankora::testing
