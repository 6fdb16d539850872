// rankora-cli over many tables: each table's line is what a run of that
// table alone prints, in input order however many jobs, a failed table is
// named and the run goes on, and the p-values adjusted across the tables are
// R's p.adjust.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "clirun.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"

namespace {

namespace fs = std::filesystem;

using nlohmann::json;
using rankora::testing::Outcome;

class BatchCliTest : public rankora::testing::CliFixture {
  protected:
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    static std::vector<json> jsonLines(const std::string& text) {
        std::vector<json> out;
        for (const std::string& line : lines(text)) out.push_back(json::parse(line));
        return out;
    }
    static std::vector<std::string> fields(const std::string& line, char delimiter = ',') {
        std::vector<std::string> out(1);
        bool quoted = false;
        for (const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == delimiter && !quoted)
                out.emplace_back();
            else
                out.back() += c;
        }
        return out;
    }
    // A batch line without its id is the run of the table alone.
    static json withoutId(json line) {
        line.erase("id");
        return line;
    }
};

// Four tables one after another: ties, a significant one (compared), an
// empty cell, and one with more groups; an extra column the tables ignore.
const char* kLong =
    "gene,block,group,value,note\n"
    "ties,s1,a,1,x\nties,s1,b,1,\nties,s1,c,2,\nties,s2,a,3,\nties,s2,b,3,\nties,s2,c,3,\n"
    "ties,s3,a,2,\nties,s3,b,1,\nties,s3,c,1,\n"
    "strong,s1,a,1,\nstrong,s1,b,2,\nstrong,s1,c,3,\nstrong,s2,a,1,\nstrong,s2,b,2,\n"
    "strong,s2,c,3,\nstrong,s3,a,1,\nstrong,s3,b,3,\nstrong,s3,c,2,\nstrong,s4,a,1,\n"
    "strong,s4,b,2,\nstrong,s4,c,3,\nstrong,s5,a,1,\nstrong,s5,b,2,\nstrong,s5,c,3,\n"
    "gap,s1,a,4.5,\ngap,s1,b,2,\ngap,s2,a,1,\ngap,s2,b,,\ngap,s3,a,7,\ngap,s3,b,8,\n"
    "wide,s1,p,1,\nwide,s1,q,4,\nwide,s1,r,2,\nwide,s1,s,3,\nwide,s2,p,2,\nwide,s2,q,4,\n"
    "wide,s2,r,1,\nwide,s2,s,3,\n";

const std::vector<std::string> kGenes = {"ties", "strong", "gap", "wide"};

TEST_F(BatchCliTest, EachLineIsTheRunOfItsTableAlone) {
    const std::string table = file("long.csv", kLong);
    // Each table alone, in a file of its own: the header and its lines.
    std::vector<std::string> alone;
    for (const std::string& gene : kGenes) {
        std::string text = "gene,block,group,value,note\n";
        for (const std::string& line : lines(kLong))
            if (line.rfind(gene + ",", 0) == 0) text += line + "\n";
        alone.push_back(file(gene + ".csv", text));
    }
    const std::vector<std::vector<std::string>> optionSets = {
        {"--missing", "0"},
        {"--missing", "0", "--details"},
        {"--missing", "9", "--details", "--adjust", "holm", "--sort", "--alpha", "0.2"},
        {"--drop-incomplete", "--details", "--adjust", "fdr"},
    };
    for (const std::vector<std::string>& options : optionSets) {
        std::vector<std::string> longArgs = {"--long", "block,group,value"};
        longArgs.insert(longArgs.end(), options.begin(), options.end());
        std::vector<std::string> batchArgs = {table, "--by", "gene"};
        batchArgs.insert(batchArgs.end(), longArgs.begin(), longArgs.end());
        const Outcome batch = run(batchArgs);
        ASSERT_EQ(batch.status, 0) << batch.err;
        const std::vector<json> got = jsonLines(batch.out);
        ASSERT_EQ(got.size(), kGenes.size()) << batch.out;
        // The same tables as files named on the command line.
        std::vector<std::string> filesArgs = alone;
        filesArgs.insert(filesArgs.end(), longArgs.begin(), longArgs.end());
        const Outcome byFiles = run(filesArgs);
        ASSERT_EQ(byFiles.status, 0) << byFiles.err;
        const std::vector<json> gotFiles = jsonLines(byFiles.out);
        ASSERT_EQ(gotFiles.size(), kGenes.size());
        for (std::size_t i = 0; i < kGenes.size(); ++i) {
            std::vector<std::string> singleArgs = {alone[i]};
            singleArgs.insert(singleArgs.end(), longArgs.begin(), longArgs.end());
            const Outcome single = run(singleArgs);
            ASSERT_EQ(single.status, 0) << single.err;
            EXPECT_EQ(got[i]["id"], kGenes[i]);
            EXPECT_EQ(withoutId(got[i]), json::parse(single.out)) << kGenes[i];
            EXPECT_EQ(gotFiles[i]["id"], alone[i]);
            EXPECT_EQ(withoutId(gotFiles[i]), json::parse(single.out)) << alone[i];
        }
        EXPECT_EQ(lines(batch.out).size(), kGenes.size()) << "one line per table";
    }
}

TEST_F(BatchCliTest, EverySheetOfAWorkbookAsItsSheetAlone) {
    const std::string book = path("book.xlsx");
    {
        auto files = std::make_shared<rankora::FilesBackend>();
        rankora::SpreadsheetLink com(files);
        com.addBook();
        files->setNewBookPath(files->activeBook(), book);
        const std::vector<std::vector<std::vector<double>>> sheets = {
            {{1, 2, 1, 1}, {2, 1, 3, 2}, {3, 3, 2, 3}},
            {{5, 4}, {1, 2}, {3, 3}, {9, 8}},
        };
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            std::string name;
            com.addSheetLast("sheet " + std::to_string(s + 1), name);
            const auto& rows = sheets[s];
            const auto cols = static_cast<std::int32_t>(rows[0].size());
            rankora::DenseValueBlock block(static_cast<std::int32_t>(rows.size()) + 1, cols + 1);
            for (std::int32_t c = 1; c <= cols; ++c)
                block.set(1, c + 1, rankora::CellValue::makeText("b" + std::to_string(c)));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const auto row = static_cast<std::int32_t>(r) + 2;
                block.set(row, 1, rankora::CellValue::makeText("g" + std::to_string(r + 1)));
                for (std::int32_t c = 1; c <= cols; ++c)
                    block.set(
                        row, c + 1,
                        rankora::CellValue::makeNumber(rows[r][static_cast<std::size_t>(c - 1)]));
            }
            com.writeRange(1, cols + 1, 1, static_cast<std::int32_t>(rows.size()) + 1, block);
        }
    }
    const Outcome batch = run({book, "--all-sheets", "--details", "--alpha", "0.3"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::vector<json> got = jsonLines(batch.out);
    ASSERT_EQ(got.size(), 2u) << batch.out;
    for (std::size_t s = 0; s < 2; ++s) {
        const std::string sheet = "sheet " + std::to_string(s + 1);
        const Outcome single = run({book, "--sheet", sheet, "--details", "--alpha", "0.3"});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(got[s]["id"], sheet);
        EXPECT_EQ(withoutId(got[s]), json::parse(single.out)) << sheet;
    }
}

// A long table on a sheet of a workbook (with --all-sheets, beside the new
// book's empty first sheet) gives the lines the same table gives from a text
// file.
TEST_F(BatchCliTest, ALongTableInAWorkbookAsInATextFile) {
    const std::string book = path("long.xlsx");
    {
        auto files = std::make_shared<rankora::FilesBackend>();
        rankora::SpreadsheetLink com(files);
        com.addBook();
        files->setNewBookPath(files->activeBook(), book);
        std::string name;
        com.addSheetLast("measured", name);
        const std::vector<std::string> rows = lines(kLong);
        rankora::DenseValueBlock block(static_cast<std::int32_t>(rows.size()), 5);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::vector<std::string> f = fields(rows[r]);
            f.resize(5);
            for (std::size_t c = 0; c < 5; ++c) {
                if (f[c].empty()) continue;
                char* end = nullptr;
                const double v = std::strtod(f[c].c_str(), &end);
                block.set(static_cast<std::int32_t>(r) + 1, static_cast<std::int32_t>(c) + 1,
                          *end == '\0' ? rankora::CellValue::makeNumber(v)
                                       : rankora::CellValue::makeText(f[c]));
            }
        }
        com.writeRange(1, 5, 1, static_cast<std::int32_t>(rows.size()), block);
    }
    const std::vector<std::string> options = {
        "--long", "block,group,value", "--by", "gene", "--missing", "0", "--details"};
    std::vector<std::string> fromText = {file("long.csv", kLong)};
    fromText.insert(fromText.end(), options.begin(), options.end());
    std::vector<std::string> fromBook = {book, "--all-sheets"};
    fromBook.insert(fromBook.end(), options.begin(), options.end());
    const Outcome text = run(fromText);
    const Outcome sheets = run(fromBook);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(sheets.status, 0) << sheets.err;
    EXPECT_EQ(sheets.err, "The sheet 'Sheet1' is empty: no table\n");
    const std::vector<json> a = jsonLines(text.out);
    const std::vector<json> b = jsonLines(sheets.out);
    ASSERT_EQ(a.size(), kGenes.size());
    ASSERT_EQ(b.size(), kGenes.size());
    for (std::size_t i = 0; i < kGenes.size(); ++i) {
        EXPECT_EQ(b[i]["id"], "measured:" + kGenes[i]);
        EXPECT_EQ(withoutId(b[i]), withoutId(a[i])) << kGenes[i];
    }
}

// Tables of very different sizes, so that later ones often finish first:
// the lines come in input order, byte for byte the same with one job or many.
TEST_F(BatchCliTest, InputOrderWhateverTheJobs) {
    std::string text = "gene,block,group,value\n";
    std::uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % 1000);
    };
    std::vector<std::string> ids;
    for (int t = 0; t < 600; ++t) {
        const std::string id = "t" + std::to_string(t);
        ids.push_back(id);
        const int groups = t % 50 == 0 ? 60 : 3;
        const int blocks = t % 50 == 0 ? 80 : 4;
        for (int b = 0; b < blocks; ++b)
            for (int g = 0; g < groups; ++g)
                text += id + ",b" + std::to_string(b) + ",g" + std::to_string(g) + "," +
                        std::to_string(next() + g * 20) + "\n";
    }
    const std::string table = file("many.csv", text);
    const Outcome one = run({table, "--long", "block,group,value", "--by", "gene", "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<json> got = jsonLines(one.out);
    ASSERT_EQ(got.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(got[i]["id"], ids[i]);
    for (const char* jobs : {"2", "8"}) {
        const Outcome many =
            run({table, "--long", "block,group,value", "--by", "gene", "--jobs", jobs});
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(many.out, one.out) << "--jobs " << jobs;
    }
    const Outcome summaryOne = run({table, "--long", "block,group,value", "--by", "gene",
                                    "--format", "summary", "--adjust-tables", "bh", "--jobs", "1"});
    const Outcome summaryMany =
        run({table, "--long", "block,group,value", "--by", "gene", "--format", "summary",
             "--adjust-tables", "bh", "--jobs", "8"});
    ASSERT_EQ(summaryOne.status, 0) << summaryOne.err;
    EXPECT_EQ(summaryMany.out, summaryOne.out);
    EXPECT_EQ(lines(summaryOne.out).size(), ids.size() + 1);
}

// A table whose JSON is too large to be held as text until its turn is
// written straight from its model, among small ones, with --adjust-tables
// through the temporary file too.
TEST_F(BatchCliTest, ALargeTableAmongSmallOnes) {
    std::string text = "gene,block,group,value\n";
    auto table = [&](const std::string& id, int groups, int blocks) {
        for (int b = 0; b < blocks; ++b)
            for (int g = 0; g < groups; ++g)
                text += id + ",b" + std::to_string(b) + ",g" + std::to_string(g) + "," +
                        std::to_string(g * 3 + (g + b) % 5) + "\n";
    };
    table("small1", 3, 4);
    table("large", 900, 3);  // 900² marks: about 6.5 MB of JSON
    table("small2", 4, 5);
    const std::string all = file("all.csv", text);
    std::string largeText = "gene,block,group,value\n";
    for (const std::string& line : lines(text))
        if (line.rfind("large,", 0) == 0) largeText += line + "\n";
    const Outcome single =
        run({file("large.csv", largeText), "--long", "block,group,value", "--max-output", "1G"});
    ASSERT_EQ(single.status, 0) << single.err;
    ASSERT_GT(single.out.size(), std::size_t{5} << 20) << "the table must be a large one";
    for (const bool adjusted : {false, true}) {
        std::vector<std::string> args = {all,      "--long", "block,group,value", "--by", "gene",
                                         "--jobs", "3",      "--max-output",      "1G"};
        if (adjusted) args.insert(args.end(), {"--adjust-tables", "holm"});
        const Outcome batch = run(args);
        ASSERT_EQ(batch.status, 0) << batch.err;
        const std::vector<json> got = jsonLines(batch.out);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0]["id"], "small1");
        EXPECT_EQ(got[2]["id"], "small2");
        json large = withoutId(got[1]);
        if (adjusted) {
            EXPECT_EQ(large["tables_adjustment"], "holm");
            EXPECT_TRUE(large["p_adjusted"].is_number());
            large.erase("tables_adjustment");
            large.erase("p_adjusted");
        }
        EXPECT_EQ(large, json::parse(single.out));
    }
}

// Each table that fails is named with its id on standard error and has a
// line of its own with the error; the others are printed; exit 1 at the end.
const char* kFaulty =
    "gene,block,group,value\n"
    "A,b1,x,1\nA,b1,y,2\nA,b2,x,2\nA,b2,y,1\nA,b3,x,3\nA,b3,y,1\n"
    "B,b1,x,1\nB,b1,y,two\nB,b2,x,1\nB,b2,y,2\n"
    "C,b1,x,1\nC,b1,x,2\nC,b2,y,1\n"
    "D,b1,x,1\nD,b1,y,2\nD,b2,x,3\nD,b2,y,1\n"
    "A,b4,x,1\nA,b4,y,2\n"
    "E,b1,x,1\nE,b1,y,2\nE,b2,x,2\nE,b2,y,1\n";

TEST_F(BatchCliTest, AFailedTableIsNamedAndTheRunGoesOn) {
    const std::string table = file("faulty.csv", kFaulty);
    const Outcome r = run({table, "--long", "block,group,value", "--by", "gene", "--jobs", "4"});
    EXPECT_EQ(r.status, 1);
    const std::vector<json> got = jsonLines(r.out);
    ASSERT_EQ(got.size(), 6u) << r.out;
    const std::vector<std::string> ids = {"A", "B", "C", "D", "A", "E"};
    const std::vector<bool> fails = {false, true, true, false, true, false};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(got[i]["id"], ids[i]);
        EXPECT_EQ(got[i].contains("error"), fails[i]) << got[i].dump();
        EXPECT_EQ(got[i].contains("t2"), !fails[i]) << got[i].dump();
    }
    EXPECT_EQ(got[1]["error"],
              "'two' is not a valid floating point value (row 'y', column 'b1': data row 2, data "
              "column 1)");
    EXPECT_EQ(got[2]["error"],
              "The block 'b1' and group 'x' appear twice in the long table: on line 12 and on "
              "line 13");
    EXPECT_NE(got[4]["error"].get<std::string>().find("The lines of 'A' do not come together: it "
                                                      "comes again on line 19"),
              std::string::npos);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 4u) << r.err;
    EXPECT_EQ(err[0].rfind("Table 'B': 'two' is not", 0), 0u);
    EXPECT_EQ(err[1].rfind("Table 'C': The block 'b1'", 0), 0u);
    EXPECT_EQ(err[2].rfind("Table 'A': The lines of 'A'", 0), 0u);
    EXPECT_EQ(err[3], "3 of 6 tables failed");

    // The summary has the failed table's error in its last field.
    const Outcome summary =
        run({table, "--long", "block,group,value", "--by", "gene", "--format", "summary"});
    EXPECT_EQ(summary.status, 1);
    const std::vector<std::string> rows = lines(summary.out);
    ASSERT_EQ(rows.size(), 7u);
    const std::vector<std::string> b = fields(rows[2]);
    ASSERT_EQ(b.size(), 12u) << rows[2];
    EXPECT_EQ(b[0], "B");
    EXPECT_EQ(b[1], "");
    EXPECT_EQ(b[11], got[1]["error"]);
    EXPECT_EQ(fields(rows[1])[11], "");
}

TEST_F(BatchCliTest, StopOnError) {
    const std::string table = file("faulty.csv", kFaulty);
    for (const char* format : {"json", "summary"}) {
        const Outcome r = run({table, "--long", "block,group,value", "--by", "gene", "--format",
                               format, "--stop-on-error", "--jobs", "4"});
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> out = lines(r.out);
        if (std::string(format) == "summary") out.erase(out.begin());
        ASSERT_EQ(out.size(), 2u) << r.out;  // A, then B's error: nothing after it
        EXPECT_EQ(lines(r.err),
                  (std::vector<std::string>{
                      "Table 'B': 'two' is not a valid floating point value (row 'y', column "
                      "'b1': data row 2, data column 1)",
                      "Stopped at the first table that failed (--stop-on-error), after 1 table"}));
    }
    // Adjusted across the tables, a run cut short prints nothing.
    const Outcome adjusted = run({table, "--long", "block,group,value", "--by", "gene",
                                  "--adjust-tables", "bh", "--stop-on-error"});
    EXPECT_EQ(adjusted.status, 1);
    EXPECT_EQ(adjusted.out, "");
}

// The tables' p-values adjusted across them, against R (t5 fails: NA, which
// p.adjust leaves out of the count):
//   fp <- function(y) { k <- nrow(y); b <- ncol(y)
//     T1 <- unname(friedman.test(t(y))$statistic); T2 <- (b - 1) * T1 / (b * (k - 1) - T1)
//     pf(T2, k - 1, (b - 1) * (k - 1), lower.tail = FALSE) }
//   t1 <- matrix(c(1,2,3, 2,1,3, 1,3,2, 1,2,3), nrow = 3)   # a column per block
//   t2 <- matrix(c(3,2,1, 3,1,2, 3,2,1, 2,3,1), nrow = 3)
//   t3 <- matrix(c(1,2,3, 1,2,3, 1,2,3, 1,3,2), nrow = 3)
//   t4 <- matrix(c(2,1,3, 3,2,1, 1,3,2, 2,1,3), nrow = 3)
//   t6 <- matrix(c(1,1,2, 2,1,1, 1,2,1, 3,2,1), nrow = 3)
//   p <- c(fp(t1), fp(t2), fp(t3), fp(t4), NA, fp(t6))
//   print(p.adjust(p, "BH"), digits = 17)   # and "holm", "bonferroni"
TEST_F(BatchCliTest, AdjustedAcrossTablesAsRsPAdjust) {
    const std::map<std::string, std::vector<std::vector<double>>> blocks = {
        {"t1", {{1, 2, 3}, {2, 1, 3}, {1, 3, 2}, {1, 2, 3}}},
        {"t2", {{3, 2, 1}, {3, 1, 2}, {3, 2, 1}, {2, 3, 1}}},
        {"t3", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 3, 2}}},
        {"t4", {{2, 1, 3}, {3, 2, 1}, {1, 3, 2}, {2, 1, 3}}},
        {"t6", {{1, 1, 2}, {2, 1, 1}, {1, 2, 1}, {3, 2, 1}}},
    };
    std::string text = "set,subject,arm,y\n";
    for (const std::string id : {"t1", "t2", "t3", "t4", "t5", "t6"}) {
        if (id == "t5") {
            text += "t5,s1,a,1\nt5,s1,b,x\nt5,s2,a,2\nt5,s2,b,1\n";
            continue;
        }
        const auto& bs = blocks.at(id);
        for (std::size_t b = 0; b < bs.size(); ++b)
            for (std::size_t g = 0; g < 3; ++g)
                text += id + ",s" + std::to_string(b) + "," + std::string(1, char('a' + g)) + "," +
                        std::to_string(static_cast<int>(bs[b][g])) + "\n";
    }
    const std::string table = file("sets.csv", text);
    const double nan = std::nan("");
    const std::vector<double> rP = {0.0837402343750000000,
                                    0.0837402343750000000,
                                    0.0065917968750000009,
                                    0.8239746093750000000,
                                    nan,
                                    0.7865270823850705195};
    const std::map<std::string, std::vector<double>> fromR = {
        {"bh",
         {0.139567057291666685, 0.139567057291666685, 0.032958984375000007, 0.823974609375, nan,
          0.823974609375}},
        {"holm", {0.3349609375, 0.3349609375, 0.032958984375000007, 1, nan, 1}},
        {"bonferroni", {0.418701171875, 0.418701171875, 0.032958984375000007, 1, nan, 1}},
    };
    auto near = [](double got, double want) {
        return std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want));
    };
    for (const auto& [method, want] : fromR) {
        const Outcome summary = run({table, "--long", "subject,arm,y", "--by", "set", "--format",
                                     "summary", "--adjust-tables", method, "--jobs", "3"});
        EXPECT_EQ(summary.status, 1) << "t5 fails";
        const std::vector<std::string> rows = lines(summary.out);
        ASSERT_EQ(rows.size(), 7u) << summary.out;
        const std::vector<std::string> head = fields(rows[0]);
        ASSERT_EQ(head.size(), 13u);
        EXPECT_EQ(head[6], "p");
        EXPECT_EQ(head[11], "p_adjusted");
        EXPECT_EQ(head[12], "error");
        const Outcome jl =
            run({table, "--long", "subject,arm,y", "--by", "set", "--adjust-tables", method});
        const std::vector<json> objects = jsonLines(jl.out);
        ASSERT_EQ(objects.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            const std::vector<std::string> f = fields(rows[i + 1]);
            ASSERT_EQ(f.size(), 13u) << rows[i + 1];
            EXPECT_EQ(objects[i]["tables_adjustment"], method);
            if (std::isnan(want[i])) {
                EXPECT_EQ(f[11], "");
                EXPECT_TRUE(objects[i]["p_adjusted"].is_null());
                continue;
            }
            EXPECT_TRUE(near(std::stod(f[6]), rP[i])) << method << " " << rows[i + 1];
            EXPECT_TRUE(near(std::stod(f[11]), want[i])) << method << " " << rows[i + 1];
            EXPECT_TRUE(near(objects[i]["p_adjusted"].get<double>(), want[i])) << method;
        }
    }
}

// The summary's numbers are those of --details; with the decimal comma the
// fields are separated by semicolons.
TEST_F(BatchCliTest, SummaryLinesHoldTheDetailsNumbers) {
    const std::string table = file("long.csv", kLong);
    const Outcome details =
        run({table, "--long", "block,group,value", "--by", "gene", "--missing", "0", "--details"});
    ASSERT_EQ(details.status, 0) << details.err;
    const std::vector<json> objects = jsonLines(details.out);
    const Outcome summary = run({table, "--long", "block,group,value", "--by", "gene", "--missing",
                                 "0", "--format", "summary"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    const std::vector<std::string> rows = lines(summary.out);
    ASSERT_EQ(rows.size(), kGenes.size() + 1);
    EXPECT_EQ(rows[0],
              "id,k,b,t2,df1,df2,p,chi_square,chi_square_p,kendall_w,pairs_different,error");
    for (std::size_t i = 0; i < kGenes.size(); ++i) {
        const std::vector<std::string> f = fields(rows[i + 1]);
        const json& o = objects[i];
        const json& d = o["details"];
        EXPECT_EQ(f[0], kGenes[i]);
        EXPECT_EQ(std::stoi(f[1]), static_cast<int>(o["rows"].size()));
        EXPECT_EQ(std::stoi(f[2]), static_cast<int>(o["columns"].size()));
        EXPECT_EQ(f[4], o["df1"].dump());
        EXPECT_EQ(f[5], o["df2"].dump());
        EXPECT_EQ(f[6], d["p"].dump());
        EXPECT_EQ(f[7], d["chi_square"].is_null() ? "" : d["chi_square"].dump());
        EXPECT_EQ(f[9], d["kendall_w"].is_null() ? "" : d["kendall_w"].dump());
        // The pairs the comparison table marks.
        int marked = 0;
        if (!o["comparison"].is_null())
            for (const json& row : o["comparison"]["marks"])
                for (const json& mark : row) marked += mark == "  *  " ? 1 : 0;
        EXPECT_EQ(std::stoi(f[10]), marked / 2) << kGenes[i];
    }
    EXPECT_GT(std::stoi(fields(rows[2])[10]), 0) << "the strong table has pairs found different";

    // The same table with semicolons between fields and decimal commas.
    std::string semicolons = kLong;
    std::replace(semicolons.begin(), semicolons.end(), ',', ';');
    semicolons.replace(semicolons.find("4.5"), 3, "4,5");
    const Outcome comma =
        run({file("semicolons.csv", semicolons), "--long", "block,group,value", "--by", "gene",
             "--missing", "0", "--format", "summary", "--decimal-separator", ","});
    ASSERT_EQ(comma.status, 0) << comma.err;
    const std::vector<std::string> commaRows = lines(comma.out);
    const std::vector<std::string> f = fields(commaRows[2], ';');
    ASSERT_EQ(f.size(), 12u) << commaRows[2];
    std::string p = fields(rows[2])[6];
    std::replace(p.begin(), p.end(), '.', ',');
    EXPECT_EQ(f[6], p);
}

TEST_F(BatchCliTest, UsageErrors) {
    const std::string table = file("long.csv", kLong);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string start;
    };
    const std::vector<Case> cases = {
        {{table, "--by", "gene"}, 2, "--by splits a long table"},
        {{table, table, "--output", path("o.xlsx")}, 2, "--output writes the results of one table"},
        {{table, "--by", "gene", "--long", "block,group,value", "--format", "report"},
         2,
         "--format report prints one table's report"},
        {{table, "--by", "", "--long", "block,group,value"}, 2, "--by needs"},
        {{table, "--jobs", "0"}, 2, "--jobs"},
        {{table, "--adjust-tables", "fdr"}, 2, "--adjust-tables"},
        {{table, "--by", "genes", "--long", "block,group,value"},
         1,
         "The long table has no column 'genes'"},
        {{table, "--by", "block", "--long", "block,group,value"},
         1,
         "The column 'block' tells the tables apart"},
        {{path("none.csv"), "--by", "gene", "--long", "block,group,value"}, 1, "Cannot open"},
        // What one table's analysis may choose is refused, not left out unsaid.
        {{table, table, "--details", "--posthoc", "nemenyi"},
         2,
         "--posthoc is not available in a run"},
        {{table, table, "--details", "--test", "quade"}, 2, "--test is not available in a run"},
        {{table, table, "--incomplete"}, 2, "--incomplete is not available in a run"},
        {{table, table, "--details", "--exact-p"}, 2, "--exact-p is not available in a run"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.start << "\n" << r.err;
        EXPECT_NE(r.err.find(c.start), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.start;
    }
}

}  // namespace
