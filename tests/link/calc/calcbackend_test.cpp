// What only the Calc link has, against a real headless LibreOffice: the
// connection (no office, a lost one, the connection texts), read-only books,
// its own sheet-name rules and formula results, and the refusals only Calc
// gives. The contract every link keeps runs in calccontract_test.cpp.
// scripts/office-test.sh starts the office and sets RANKORA_CALC_CONNECT;
// without it the tests that need an office are skipped. Every test starts and
// ends with no document open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>

#include "../testpicture.h"
#include "core/error.h"
#include "link/calc/calcbackend.h"
#include "link/calc/unosession.h"
#include "link/namechoice.h"
#include "link/spreadsheetlink.h"
#include "office.h"

namespace rankora {
namespace {

namespace css = com::sun::star;
namespace fs = std::filesystem;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using testing::Office;
using testing::officeConnection;

// A pipe name no office listens on.
std::string unusedPipe() {
    return "pipe,name=rankora_nobody_" + std::to_string(::getpid()) + ";urp;";
}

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
// What only Calc has; the contract every link keeps is calccontract_test.cpp.

// A book open read-only is named by its file, without the " (read-only)" of
// Calc's title, and refuses every change before anything changes.
TEST_F(CalcLink, ABookOpenReadOnlyIsNamedByItsFileAndRefusesChanges) {
    open("First.xlsx");
    open("Third file.xlsx", true);
    EXPECT_EQ(backend_->books(), (std::vector<std::string>{"First.xlsx", "Third file.xlsx"}));
    SpreadsheetLink com(backend_);
    com.activateBook("third FILE.xlsx");
    EXPECT_EQ(backend_->activeBook(), "Third file.xlsx");
    com.activateSheet("Data");

    std::string name = "untouched";
    EXPECT_ERROR(com.addSheetLast("", name), "'Third file.xlsx' is open read-only");
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(backend_->sheets().size(), 4u);
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeNumber(9));
    EXPECT_ERROR(com.writeRange(3, 3, 3, 3, block), "'Third file.xlsx' is open read-only");
    EXPECT_EQ(backend_->readRange({3, 3, 3, 3}).at(1, 1), CellValue::makeNumber(1.5));
    EXPECT_EQ(office_->formatCode("Third file.xlsx", "Data", 3, 3), "General");
}

// A new sheet is named as Calc names a sheet it inserts: its prefix and the
// first free number from the new count on. Calc would take more names than
// Excel; the link refuses those Excel refuses, so that the book can be saved
// as .xlsx, and says why.
TEST_F(CalcLink, SheetsAreNamedAsCalcNamesThemAndRefusedAsExcelRefusesThem) {
    open("Names.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Names.xlsx");
    std::string given;
    com.addSheetLast("", given);
    EXPECT_EQ(given, "Sheet5");  // after Data, Kinds, Notes and Chart
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"a:b", "contains ':'"},    {"x/y", "contains '/'"},
        {"[1]", "contains '['"},    {std::string(32, 'x'), "longer than 31 characters"},
        {"'quoted'", "apostrophe"}, {"DATA", "already has a sheet named 'Data'"},
    };
    for (const auto& entry : refused) {
        // Named, not bound: the checking macro captures them in a lambda.
        const std::string& name = entry.first;
        const std::string& why = entry.second;
        std::string finalName;
        EXPECT_ERROR(com.addSheetLast(name, finalName), why);
    }
}

// Formula results that Calc works out itself (openpyxl stores none): an
// error, and an empty text, which is not an empty cell.
TEST_F(CalcLink, ReadsFormulaResultsAndTellsAnEmptyTextFromAnEmptyCell) {
    open("Kinds.xlsx");
    backend_->activateBook("Kinds.xlsx");
    backend_->activateSheet("Kinds");
    const DenseValueBlock b = backend_->readRange({5, 9, 1, 1});  // E1:I1
    EXPECT_EQ(b.at(1, 1), CellValue::makeEmpty());
    EXPECT_EQ(b.at(1, 2), CellValue::makeError("#DIV/0!"));  // =1/0
    EXPECT_EQ(b.at(1, 3), CellValue::makeText(""));          // =""
    EXPECT_EQ(b.at(1, 4), CellValue::makeNumber(-7));
    EXPECT_EQ(b.at(1, 5), CellValue::makeEmpty());
}

using testing::pictureAt;
const std::string kPng = testing::tinyPng(3, 2);

template <class T>
T property(const Reference<css::uno::XInterface>& object, const char* name) {
    T value{};
    const Reference<css::beans::XPropertySet> props(object, UNO_QUERY_THROW);
    EXPECT_TRUE(props->getPropertyValue(rtl::OUString::createFromAscii(name)) >>= value) << name;
    return value;
}

// Calc shows a shape's title where Excel shows its name.
TEST_F(CalcLink, APictureIsTitledByItsName) {
    open("Picture.xlsx");
    SpreadsheetLink com(backend_);
    com.activateBook("Picture.xlsx");
    com.activateSheet("Notes");
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeNumber(1));
    const SheetPicture picture = pictureAt(3, 2);
    com.writeRange(2, 2, 2, 2, block, &picture);
    const Reference<css::container::XIndexAccess> shapes = office_->shapes("Picture.xlsx", "Notes");
    ASSERT_EQ(shapes->getCount(), 1);
    const Reference<css::uno::XInterface> shape(shapes->getByIndex(0), UNO_QUERY_THROW);
    EXPECT_EQ(calc::toUtf8(property<rtl::OUString>(shape, "Title")), picture.name);
}

// Refusals only Calc gives leave the sheet as it was: no picture, the cells
// unchanged. (The refusals every link gives are in the contract.)
TEST_F(CalcLink, ARefusedPictureWriteLeavesNeitherThePictureNorTheValues) {
    struct Case {
        const char* what;
        std::string png;
        std::function<void(Office&, const std::string& book)> prepare;
        const char* error;
    };
    const Case cases[] = {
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
        const DenseValueBlock after = backend_->readRange({3, 5, 3, 4});
        for (std::int32_t r = 1; r <= 2; ++r)
            for (std::int32_t col = 1; col <= 3; ++col)
                EXPECT_EQ(after.at(r, col), before.at(r, col)) << r << ", " << col;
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

// rankora-cli holds the Calc link in a module of its own, loaded only for
// --link calc: the run reads a book of the office and writes the report into
// it through that module.
TEST_F(CalcLink, TheToolReadsAndWritesThroughItsCalcModule) {
    SpreadsheetLink com(backend_);
    com.addBook();
    com.attachActive();
    DenseValueBlock block(4, 3);
    const char* texts[4][3] = {{"id", "b1", "b2"}, {"g1", "", ""}, {"g2", "", ""}, {"g3", "", ""}};
    for (std::int32_t r = 1; r <= 4; ++r)
        for (std::int32_t c = 1; c <= 3; ++c)
            block.set(r, c,
                      r > 1 && c > 1 ? CellValue::makeNumber(r * 1.5 + c)
                                     : CellValue::makeText(texts[r - 1][c - 1]));
    com.writeRange(1, 3, 1, 4, block);
    const std::string book = backend_->activeBook();
    const fs::path out = dir_ / "out.json";
    const std::string command = std::string("'") + RANKORA_CLI + "' '" + book +
                                "' --link calc --output '" + book + "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(json, ::testing::HasSubstr("\"rows\":[\"g1\",\"g2\",\"g3\"]"));
    EXPECT_THAT(sheetNames(), ::testing::ElementsAre("Sheet1", "Sheet2"));
}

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
