// rankora-cli run as a user runs it: a real process on real files.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "clirun.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"

namespace {

namespace fs = std::filesystem;

using rankora::testing::Outcome;

class CliTest : public rankora::testing::CliFixture {};

const char* kExample = "id,a,b,c,d\nR1,1,2,1,1\nR2,2,1,3,2\nR3,3,3,2,3\n";

TEST_F(CliTest, ExampleAsJson) {
    const Outcome r = run({file("t.csv", kExample), "--alpha", "0.1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto j = nlohmann::json::parse(r.out);
    using V = std::vector<std::string>;
    EXPECT_EQ(j["columns"].get<V>(), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(j["rows"].get<V>(), (V{"R1", "R2", "R3"}));
    EXPECT_EQ(j["ranks"][1].get<V>(), (V{"2", "1", "3", "2"}));
    EXPECT_EQ(j["rank_sums"].get<V>(), (V{"5.0", "8.0", "11.0"}));
    EXPECT_EQ(j["mean_ranks"].get<V>(), (V{"1.25", "2.00", "2.75"}));
    EXPECT_EQ(j["t2"], "3.857");
    EXPECT_EQ(j["df1"], 2);
    EXPECT_EQ(j["df2"], 6);
    EXPECT_EQ(j["p"], "0.0837");
    EXPECT_EQ(j["comparison"]["critical_difference"], "1.0494");
    EXPECT_EQ(j["comparison"]["order"].get<V>(), (V{"R1", "R2", "R3"}));
    EXPECT_EQ(j["comparison"]["marks"][0].get<V>(), (V{"  -  ", " N S ", "  *  "}));
    EXPECT_EQ(j["comparison"]["marks"][2].get<V>(), (V{"  *  ", " N S ", "  -  "}));

    const Outcome plain = run({file("t.csv", kExample)});
    EXPECT_TRUE(nlohmann::json::parse(plain.out)["comparison"].is_null());
}

// The critical difference of the example table against R at four alphas:
//   x <- as.matrix(read.csv("examples/methods.csv", row.names = 1, check.names = FALSE))
//   r <- apply(x, 2, rank); k <- nrow(x); b <- ncol(x); R <- rowSums(r)
//   A1 <- sum(r^2); B1 <- sum(R^2)/b; df2 <- (b-1)*(k-1)
//   qt(1 - alpha/2, df2) * sqrt(2*b*(A1-B1)/df2) / b
// At 0.1 the step search of old gave 1.4787.
TEST_F(CliTest, CriticalDifferenceOfTheExampleAgainstR) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"0.05", "1.7675"},  // 1.7675284763
        {"0.1", "1.4786"},   // 1.4786335065
        {"0.2", "1.1486"},   // 1.1486181030
        {"0.01", "2.3413"},  // 2.3412825161
    };
    for (const auto& [alpha, fromR] : cases) {
        const Outcome r = run({RANKORA_EXAMPLE_TABLE, "--alpha", alpha});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["comparison"]["critical_difference"], fromR)
            << "alpha " << alpha;
    }
}

// Every block in the same order "1, 1, 2": 3 distinct orders of a block, so
// p = (1/3)^2 and no comparison at 0.05 (the count of 3! orders gave 1/36).
TEST_F(CliTest, SameOrderWithTiesCountsTheDistinctOrders) {
    const Outcome r = run({file("t.csv", "id,b1,b2,b3\ng1,1,1,1\ng2,1,1,1\ng3,2,2,2\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["t2"], "all row have the same order");
    EXPECT_EQ(j["p"], "0.1111");
    EXPECT_TRUE(j["comparison"].is_null());
}

// One group has nothing to be compared with: an error, nothing printed.
TEST_F(CliTest, OneGroupIsRefused) {
    const Outcome r = run({file("t.csv", "id,b1,b2,b3\ng1,1,2,3\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("A rank test needs at least two groups and one block."), std::string::npos)
        << r.err;
}

// A table of equal values carries no ordering: p is 1 and no comparison is made.
TEST_F(CliTest, EqualValuesGivePOneAndNoComparison) {
    const Outcome r = run({file("t.csv",
                                "id,a,b,c\nR1,4,4,4\nR2,4,4,4\nR3,4,4,4\nR4,4,4,4\n"
                                "R5,4,4,4\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["t2"], "all row have the same order");
    EXPECT_EQ(j["p"], "1.0000");
    EXPECT_TRUE(j["comparison"].is_null());
}

TEST_F(CliTest, ExampleAsReport) {
    const Outcome r = run({file("t.csv", kExample), "--alpha", "0.1", "--format", "report"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        lines.push_back(fields);
    }
    ASSERT_EQ(lines.size(), 18u);                         // k + 15
    for (const auto& l : lines) EXPECT_EQ(l.size(), 5u);  // k + 2
    EXPECT_EQ(lines[0][0], "FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA");
    EXPECT_EQ(lines[0][3], "version:2014.1");
    EXPECT_TRUE(lines[1][3].rfind("test date:", 0) == 0);
    EXPECT_EQ(lines[1][3].size(), std::string("test date:2026-12-15").size());
    EXPECT_EQ(lines[3][0], "T2: 3.857");
    EXPECT_EQ(lines[6][0], "p: 0.0837");
    EXPECT_EQ(lines[8][0], "MULTIPLE COMPARISON OF GROUPS ");
    EXPECT_EQ(lines[9][0], "* = significant at p<0.1000");
    EXPECT_EQ(lines[10][0], "critical difference: 1.0494");
    EXPECT_EQ(lines[11], (std::vector<std::string>{"", "", "R1", "R2", "R3"}));
    EXPECT_EQ(lines[13], (std::vector<std::string>{"R1", "1.25", "  -  ", " N S ", "  *  "}));
}

TEST_F(CliTest, SortStdinSemicolonsAndDecimalCommas) {
    const std::string table = "\xEF\xBB\xBFid;a;b;c;d\r\nx;3,5;3;2;3\r\ny;1;2;1;1\r\nz;2;1;3;2";
    const Outcome r =
        run({"-", "--alpha", "0,1", "--sort", "--decimal-separator", ","}, file("t.csv", table));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["t2"], "3,857");
    EXPECT_EQ(j["comparison"]["order"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"y", "z", "x"}));
}

TEST_F(CliTest, MissingValues) {
    const std::string table = "id,a,b\nx,1,\ny, ,2\nz,3,1\n";
    const Outcome refused = run({file("t.csv", table)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    // Cells are read column by column: the blank in column a comes first.
    EXPECT_EQ(refused.err,
              "Cell (row 'y', column 'a') is empty: give --missing TEXT to replace empty cells, "
              "--drop-incomplete to leave out their blocks, or --incomplete to analyse them as "
              "they are (data row 2, data column 1)\n");
    const Outcome filled = run({file("t.csv", table), "--missing", "-99"});
    ASSERT_EQ(filled.status, 0) << filled.err;
    EXPECT_EQ(nlohmann::json::parse(filled.out)["ranks"][1][0], "1");
}

TEST_F(CliTest, BadInputEndsWithOneClearError) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    };
    const std::string good = file("good.csv", kExample);
    const std::vector<Case> cases = {
        {{file("word.csv", "id,a,b\nx,1,2\ny,two,1\n")},
         1,
         "'two' is not a valid floating point value (row 'y', column 'a'"},
        {{file("ragged.csv", "id,a,b\nx,1,2\ny,1\n")}, 1, "Row 3 of"},
        {{file("empty.csv", "")}, 1, "'"},
        {{file("binary.csv", std::string("PK\x03\x04\0\0junk", 10))}, 1, "'"},
        {{file("small.csv", "id,a\n")}, 1, "A table needs at least two rows and two columns"},
        {{(dir_ / "absent.csv").string()}, 1, "Cannot open"},
        // Option texts that are not what the option takes are usage errors.
        {{good, "--alpha", "abc"}, 2, "'abc' is not a valid floating point value"},
        {{good, "--alpha", "1.5"}, 2, "alpha must lie between 0 and 1"},
        {{good, "--alpha", "0"}, 2, "alpha must lie between 0 and 1"},
        {{good, "--alpha", "0,1"}, 2, "'0,1' is not a valid floating point value"},
        {{good, "--decimal-separator", ",", "--alpha", "0,1.5"}, 2, "'0,1.5' is not"},
        {{good, "--range", "2B:F5"}, 2, "'2B:F5' is not a cell range"},
        {{good, "--output", (dir_ / "o.xlsx").string(), "--cell", "A0"}, 2, "'A0' is not a cell"},
        {{good, "--output", (dir_ / "o.xlsx").string(), "--cell", "A1:B2"}, 2, "--cell names one"},
        {{good, "--output", ""}, 2, "--output needs the name of a workbook"},
        {{good, "--max-output", "10x"}, 2, "--max-output takes a size"},
        // An empty text is never what an option takes.
        {{good, "--range", ""}, 2, "--range needs a cell range"},
        {{good, "--max-output", ""}, 2, "--max-output needs a size"},
        {{good, "--sheet", ""}, 2, "--sheet needs the name of a sheet"},
        {{good, "--output", (dir_ / "o.xlsx").string(), "--target-sheet", ""},
         2,
         "--target-sheet needs the name of a sheet"},
        {{good, "--long", ""}, 2, "--long needs the header names"},
        {{good, "--plot", (dir_ / "X.svg").string(), "--plot-means",
          (dir_ / "." / "X.svg").string()},
         2,
         "--plot and --plot-means name the same file"},
        {{good, "--format", "xml"}, 2, ""},
        {{good, "--no-such-option"}, 2, ""},
        {{}, 2, ""},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        const std::string what = c.args.empty() ? "(no arguments)" : c.args.back();
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') >= 1, true) << what;
    }
}

// A workbook with the example table at B2:F5 of a sheet "data", beside a
// sheet "notes", written by the program's own workbook writer.
std::string exampleWorkbook(const fs::path& path) {
    auto files = std::make_shared<rankora::FilesBackend>();
    rankora::SpreadsheetLink com(files);
    com.addBook();
    files->setNewBookPath(files->activeBook(), path.string());
    std::string name;
    com.addSheetLast("data", name);
    const std::vector<std::vector<std::string>> texts = {{"id", "a", "b", "c", "d"},
                                                         {"R1", "1", "2", "1", "1"},
                                                         {"R2", "2", "1", "3", "2"},
                                                         {"R3", "3", "3", "2", ""}};
    rankora::DenseValueBlock block(4, 5);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const std::string& t = texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            if (!t.empty())
                block.set(r + 1, c + 1,
                          r > 0 && c > 0 ? rankora::CellValue::makeNumber(std::stod(t))
                                         : rankora::CellValue::makeText(t));
        }
    com.writeRange(2, 6, 2, 5, block);
    return path.string();
}

TEST_F(CliTest, WorkbookInAndReportOut) {
    const std::string book = exampleWorkbook(dir_ / "in.xlsx");
    const Outcome r =
        run({book, "--sheet", "DATA", "--range", "B2:F5", "--missing", "3", "--alpha", "0.1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["t2"], "3.857");

    // Into a new workbook, then over a rectangle of a sheet of an existing one.
    const std::string out = (dir_ / "out.xlsx").string();
    ASSERT_EQ(run({book, "--sheet", "data", "--range", "B2:F5", "--missing", "3", "--output", out})
                  .status,
              0);
    ASSERT_TRUE(fs::exists(out));
    const Outcome over = run({book, "--sheet", "data", "--range", "B2:F5", "--missing", "3",
                              "--output", book, "--target-sheet", "Sheet1", "--cell", "H2"});
    EXPECT_EQ(over.status, 0) << over.err;
    // The data the report was written beside is still there.
    EXPECT_EQ(
        run({book, "--sheet", "data", "--range", "B2:F5", "--missing", "3", "--alpha", "0.1"}).out,
        r.out);
}

TEST_F(CliTest, FailedWorkbookCommandsChangeNoFile) {
    const std::string book = exampleWorkbook(dir_ / "in.xlsx");
    const std::string before = slurp(book);
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{book, "--sheet", "nope"}, 1},
        {{book, "--range", "B2:B5"}, 1},
        {{book, "--range", "B2:F5"}, 1},  // the empty cell without --missing
        {{book, "--range", "B2:F5", "--missing", "3", "--output", book, "--target-sheet", "nope"},
         1},
        {{book, "--range", "B2:F5", "--missing", "3", "--output", book, "--cell", "A0"}, 2},
        {{book, "--range", "2B:F5"}, 2},
    };
    for (const auto& [args, status] : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, status) << args.back() << ": " << r.err;
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_NE(r.err, "") << args.back();
    }
    EXPECT_EQ(slurp(book), before);
    EXPECT_FALSE(fs::exists(dir_ / "new.ods"));
    EXPECT_EQ(
        run({book, "--range", "B2:F5", "--missing", "3", "--output", (dir_ / "new.ods").string()})
            .status,
        1);
}

// --output over a sheet's filled cells: refused, naming the count, the
// rectangle and the data read, the book byte for byte as it was; written
// with --overwrite; an earlier report at the same cell is replaced unasked.
TEST_F(CliTest, OutputOverFilledCellsIsRefusedUnlessOverwriteIsGiven) {
    const std::string book = exampleWorkbook(dir_ / "in.xlsx");
    const std::string before = slurp(book);
    const std::vector<std::string> over = {
        book,       "--sheet", "data",           "--range", "B2:F5",  "--missing", "3",
        "--output", book,      "--target-sheet", "data",    "--cell", "B2"};
    const Outcome refused = run(over);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.out, "");
    // 3 groups: 18 rows by 5 columns, B2:F19, over all 19 filled cells of B2:F5.
    EXPECT_EQ(refused.err,
              "The report would overwrite 19 filled cells in data!B2:F19, among them the data "
              "read from B2:F5. Nothing was written: give --overwrite to write over them, or "
              "leave out --target-sheet to write the report on a new sheet\n");
    EXPECT_EQ(slurp(book), before);

    std::vector<std::string> forced = over;
    forced.push_back("--overwrite");
    const Outcome written = run(forced);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(slurp(book), before);
    // Again at the same cell: its own report, replaced without --overwrite.
    const std::string table = file("t.csv", ",a,b,c\nr1,1,2,3\nr2,2,3,1\nr3,3,1,2\nr4,1,3,2\n");
    const Outcome again = run({table, "--output", book, "--target-sheet", "data", "--cell", "B2"});
    EXPECT_EQ(again.status, 0) << again.err;
    // --overwrite means nothing without a sheet to write over.
    EXPECT_EQ(run({table, "--output", book, "--overwrite"}).status, 2);
}

#ifndef _WIN32
// A link to a book not made yet gets its target made and stays a link; a
// loop of links, named as the book or as the table, is one clear line.
TEST_F(CliTest, LinksAsBooks) {
    const std::string table = file("t.csv", kExample);
    fs::create_symlink("target.xlsx", dir_ / "d.xlsx");
    Outcome r = run({table, "--output", path("d.xlsx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "d.xlsx")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "target.xlsx")));
    fs::create_symlink("loop2.xlsx", dir_ / "loop1.xlsx");
    fs::create_symlink("loop1.xlsx", dir_ / "loop2.xlsx");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {table, "--output", path("loop1.xlsx")}, {path("loop1.xlsx")}}) {
        r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("The symbolic links of '" + path("loop1.xlsx") + "' form a loop", 0),
                  0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Under a file-size limit (ulimit -f) a save that would pass it fails with
// one error line instead of being killed by SIGXFSZ, and leaves the book,
// and nothing of its own, behind.
TEST_F(CliTest, AFileSizeLimitIsAnErrorNotAKill) {
    const std::string book = path("big.xlsx");
    {
        auto files = std::make_shared<rankora::FilesBackend>();
        rankora::SpreadsheetLink com(files);
        com.addBook();
        files->setNewBookPath(files->activeBook(), book);
        rankora::DenseValueBlock block(400, 400);
        for (int r = 1; r <= 400; ++r)
            for (int c = 1; c <= 400; ++c)
                block.set(r, c, rankora::CellValue::makeNumber(1.0 / (r * 401 + c)));
        com.attachActive();
        com.writeRange(1, 400, 1, 400, block);
    }
    ASSERT_GT(fs::file_size(book), 700u << 10);
    const std::string before = slurp(book);
    const std::string table = file("t.csv", kExample);
    const std::string cmd = "ulimit -f 600; '" RANKORA_CLI_PATH "' '" + table + "' --output '" +
                            book + "' > '" + path("out") + "' 2> '" + path("err") + "'";
    const int raw = std::system(("sh -c \"" + cmd + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = slurp(path("err"));
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(slurp(path("out")), "");
    EXPECT_TRUE(slurp(book) == before) << "the book changed";
    for (const auto& e : fs::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "big.xlsx" || name == "t.csv" || name == "out" || name == "err")
            << name;
    }
}

// Eight saves into one workbook at once: each ends with its sheet in the
// book, or with an "in use" error; none reports success and loses its sheet.
TEST_F(CliTest, ParallelSavesNeverLoseAReport) {
    const std::string table = file("t.csv", ",a,b,c\nr1,1,2,3\nr2,2,3,1\nr3,3,1,2\nr4,1,3,2\n");
    const std::string book = (dir_ / "book.xlsx").string();
    ASSERT_EQ(run({table, "--output", book}).status, 0);
    const auto sheetCount = [&] {
        rankora::FilesBackend files;
        files.openFile(book);
        return files.sheets().size();
    };
    const std::size_t before = sheetCount();
    constexpr int kRuns = 8;
    std::string script;
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        script += "('" RANKORA_CLI_PATH "' '" + table + "' --output '" + book +
                  "' > /dev/null 2> '" + (dir_ / ("err" + n)).string() + "'; echo $? > '" +
                  (dir_ / ("rc" + n)).string() + "') & ";
    }
    script += "wait";
    ASSERT_EQ(std::system(script.c_str()), 0);
    std::size_t written = 0;
    for (int i = 0; i < kRuns; ++i) {
        const std::string rc = slurp(dir_ / ("rc" + std::to_string(i)));
        const std::string err = slurp(dir_ / ("err" + std::to_string(i)));
        if (rc == "0\n")
            ++written;
        else
            EXPECT_NE(err.find("in use"), std::string::npos) << err;
    }
    EXPECT_GE(written, 1u);
    EXPECT_EQ(sheetCount(), before + written);
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".~lock"), std::string::npos) << e.path();
}
#endif

// Under the decimal comma the default alpha is 0,05, and an alpha written with
// a point is taken too: it cannot be read as anything else there.
TEST_F(CliTest, DecimalCommaAlpha) {
    const std::string table = file("t.csv", "id;a;b;c;d\nx;3,5;3;2;3\ny;1;2;1;1\nz;2;1;3;2\n");
    const Outcome byDefault = run({table, "--decimal-separator", ","});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(nlohmann::json::parse(byDefault.out)["t2"], "3,857");
    const Outcome comma = run({table, "--decimal-separator", ",", "--alpha", "0,1"});
    const Outcome point = run({table, "--decimal-separator", ",", "--alpha", "0.1"});
    ASSERT_EQ(point.status, 0) << point.err;
    EXPECT_EQ(point.out, comma.out);
    EXPECT_NE(point.out, byDefault.out);  // 0.1 makes the comparison, 0.05 does not
}

// An error quotes at most 80 characters of a field, and no byte that is not UTF-8.
TEST_F(CliTest, ErrorsQuoteFieldsShortAndValid) {
    const std::string digits(100000, '7');
    const Outcome longNumber = run({file("long.csv", "id,a,b\nx,1,2\ny," + digits + "x,1\n")});
    EXPECT_EQ(longNumber.status, 1);
    EXPECT_EQ(longNumber.err,
              "'" + std::string(80, '7') +
                  "\u2026' is not a valid floating point value (row 'y', column 'a': "
                  "data row 2, data column 1)\n");
    const Outcome invalid = run({file("bytes.csv", "id,a,b\nx,1,2\ny,\xFF\xC3(,1\n")});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.err.rfind("'\\xFF\\xC3(' is not a valid floating point value", 0), 0u)
        << invalid.err;
}

// In the report format a tab or line break of an identifier becomes a space,
// so each line of the block stays one line of k + 2 fields.
TEST_F(CliTest, ReportIdentifiersKeepTheirLines) {
    const Outcome r =
        run({file("t.csv", "id,\"a\tb\",c,d,e\n\"x\ny\",1,1,1,1\nz,2,2,2,2\nw,3,3,3,3\n"),
             "--format", "report"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;  // k + 2 fields
    }
    EXPECT_EQ(count, 3 + 15);
    EXPECT_NE(r.out.find("x y"), std::string::npos);
}

#ifndef _WIN32
// Printing fails (a full disk) after --output has written the workbook: the
// error says the workbook was written, so it is not saved twice.
TEST_F(CliTest, PrintFailureAfterTheWorkbookSaysItWasWritten) {
    const std::string book = (dir_ / "out.xlsx").string();
    const std::string cmd = "'" RANKORA_CLI_PATH "' '" + file("t.csv", kExample) + "' --output '" +
                            book + "' > /dev/full 2> '" + (dir_ / "err").string() + "'";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_TRUE(fs::exists(book));
    EXPECT_EQ(slurp(dir_ / "err"),
              "Cannot write the output: No space left on device (the report "
              "block was written into '" +
                  book + "' before that)\n");
}
#endif

// The output's size is estimated before anything is written: over the limit
// no workbook, picture or line comes out. (The default limit against a
// terabyte comparison table is shown on make_bombs.py's many-groups.ods.)
TEST_F(CliTest, OutputOverTheLimitWritesNothing) {
    const std::string good = file("good.csv", kExample);
    const std::string book = (dir_ / "out.xlsx").string();
    const std::string svg = (dir_ / "cd.svg").string();
    for (const char* format : {"json", "report"}) {
        const Outcome r =
            run({good, "--format", format, "--output", book, "--plot", svg, "--max-output", "2k"});
        EXPECT_EQ(r.status, 1) << format << ": " << r.err;
        EXPECT_EQ(r.out, "") << format;
        EXPECT_NE(r.err.find("more than the limit of 2 kB; nothing was written. Give "
                             "--max-output SIZE"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(book));
        EXPECT_FALSE(fs::exists(svg));
    }
    const Outcome fits = run({good, "--max-output", "1M"});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_NE(fits.out, "");
}

TEST_F(CliTest, VersionAndHelp) {
    const Outcome v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(v.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2U) << v.out;
    EXPECT_EQ(lines[0], "rankora-cli 2014.1");
    EXPECT_EQ(lines[1], "Built with:");
    // Each library as pkg-config knows it, with the version the tool's
    // headers said: "  libzip 1.7.3 (workbook files)".
    std::istringstream expected(RANKORA_LIBRARY_VERSIONS);
    int checked = 0;
    for (std::string library; std::getline(expected, library); ++checked)
        EXPECT_TRUE(std::any_of(
            lines.begin() + 2, lines.end(),
            [&](const std::string& l) { return l.rfind("  " + library + " (", 0) == 0; }))
            << "no line \"  " << library << " (…)\" in\n"
            << v.out;
#ifndef _WIN32
    EXPECT_GE(checked, 6) << "pkg-config knew too few of the libraries to check";
#endif
#ifdef RANKORA_CLI_CALC
    EXPECT_NE(v.out.find("\n  LibreOffice SDK "), std::string::npos) << v.out;
#endif
    const Outcome h = run({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("--alpha"), std::string::npos);
}

}  // namespace
