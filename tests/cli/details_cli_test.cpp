// rankora-cli's details and table shapes, run as a user runs them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "clirun.h"
#include "link/cellvalue.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"

namespace {

using rankora::testing::Outcome;

namespace fs = std::filesystem;
using nlohmann::json;

class DetailsCli : public rankora::testing::CliFixture {};

const char* kExample = "id,a,b,c,d\nR1,1,2,1,1\nR2,2,1,3,2\nR3,3,3,2,3\n";

// A workbook with one sheet "obs" holding the comma-separated lines at B3,
// the third field of every line but the first as a number.
void writeSheet(const fs::path& book, const std::string& csv) {
    auto files = std::make_shared<rankora::FilesBackend>();
    rankora::SpreadsheetLink com(files);
    com.addBook();
    files->setNewBookPath(files->activeBook(), book.string());
    std::string name;
    com.addSheetLast("obs", name);
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        rows.emplace_back();
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos;
             from = comma + 1)
            rows.back().push_back(line.substr(from, comma - from));
        rows.back().push_back(line.substr(from));
    }
    const auto cols = static_cast<std::int32_t>(rows[0].size());
    rankora::DenseValueBlock block(static_cast<std::int32_t>(rows.size()), cols);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                block.set(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                          r > 0 && c == 2 ? rankora::CellValue::makeNumber(std::stod(rows[r][c]))
                                          : rankora::CellValue::makeText(rows[r][c]));
    com.writeRange(2, cols + 1, 3, static_cast<std::int32_t>(rows.size()) + 2, block);
}

void expectNear(double got, double want, const std::string& what) {
    EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want))
        << what << ": " << got << " vs R " << want;
}

// Reference values from R 4.2.2 for the example table (groups in rows); see
// tests/analysis/details_test.cpp for the script ("three groups, four blocks").
TEST_F(DetailsCli, JsonDetailsAgreeWithR) {
    const std::string table = file("t.csv", kExample);
    const Outcome r = run({table, "--alpha", "0.1", "--details", "--adjust", "holm"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    const json& d = j["details"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"adjustment", "chi_square", "chi_square_p", "kendall_w",
                                        "letters", "p", "pairwise_p", "pairwise_p_adjusted"}));
    expectNear(d["chi_square"], 4.5, "T1");
    expectNear(d["chi_square_p"], 0.10539922456186433, "p of T1");
    expectNear(d["kendall_w"], 0.5625, "W");
    expectNear(d["p"], 0.083740234375, "p");
    EXPECT_EQ(d["adjustment"], "holm");
    const std::vector<double> raw{0.21427131195109367, 0.032104492187499993, 0.21427131195109367};
    const std::vector<double> holm{0.42854262390218734, 0.096313476562499972, 0.42854262390218734};
    const std::size_t pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (std::size_t n = 0; n < 3; ++n) {
        const auto [i, k] = pairs[n];
        for (const auto& [m, want] :
             {std::pair{"pairwise_p", &raw}, std::pair{"pairwise_p_adjusted", &holm}}) {
            expectNear(d[m][i][k], (*want)[n], m);
            EXPECT_EQ(d[m][i][k], d[m][k][i]);
            EXPECT_EQ(d[m][i][i], 1);
        }
    }
    // Only R1 and R3 differ (adjusted p 0.096 < 0.1): R3 and R2 share a, R2 and R1 b.
    EXPECT_EQ(d["letters"], (std::vector<std::string>{"b", "ab", "a"}));

    // --sort orders the comparison table, not the details; without --details
    // the output is the same object without them, written the same way.
    const Outcome sorted =
        run({table, "--alpha", "0.1", "--details", "--adjust", "holm", "--sort"});
    EXPECT_EQ(json::parse(sorted.out)["details"], d);
    const Outcome plain = run({table, "--alpha", "0.1"});
    ASSERT_EQ(plain.status, 0);
    ASSERT_GE(plain.out.size(), 2u);
    EXPECT_EQ(r.out.substr(0, plain.out.size() - 2), plain.out.substr(0, plain.out.size() - 2));
    json without = j;
    without.erase("details");
    EXPECT_EQ(without, json::parse(plain.out));
}

TEST_F(DetailsCli, UndefinedQuantitiesAreNull) {
    // Every block tied throughout: A1 = C1.
    const Outcome tied = run({file("t.csv", "id,a,b,c\nx,1,2,3\ny,1,2,3\n"), "--details"});
    ASSERT_EQ(tied.status, 0) << tied.err;
    const json d = json::parse(tied.out)["details"];
    EXPECT_TRUE(d["chi_square"].is_null());
    EXPECT_TRUE(d["chi_square_p"].is_null());
    EXPECT_TRUE(d["kendall_w"].is_null());
    EXPECT_EQ(d["p"], 1);
    EXPECT_TRUE(d["pairwise_p"].is_null());
    EXPECT_TRUE(d["pairwise_p_adjusted"].is_null());
    EXPECT_EQ(d["letters"], (std::vector<std::string>{"a", "a"}));
    // A single block: df2 = 0.
    const Outcome one = run({file("o.csv", "id,a\nx,1\ny,2\nz,3\n"), "--details"});
    ASSERT_EQ(one.status, 0) << one.err;
    const json o = json::parse(one.out)["details"];
    EXPECT_TRUE(o["pairwise_p"].is_null());
    EXPECT_EQ(o["chi_square"], 2);  // k - 1 with one block
}

// The refusal of --max-output names the size the run would write; with the
// details most of it is the two matrices of p-values, whose texts run from
// "1" to 24 characters, so a bound by the longest text says a fifth too much.
TEST_F(DetailsCli, TheRefusedSizeIsWithinATenthOfWhatIsWritten) {
    std::string csv = "id,b1,b2,b3,b4\n";
    for (int g = 0; g < 300; ++g) {
        csv += "g" + std::to_string(g);
        for (int c = 0; c < 4; ++c) csv += "," + std::to_string((g * 37 + c * 101) % 211 + g / 3);
        csv += '\n';
    }
    const std::string table = file("k300.csv", csv);
    for (const char* format : {"json", "report"}) {
        const Outcome written = run({table, "--details", "--format", format});
        ASSERT_EQ(written.status, 0) << written.err;
        const Outcome refused = run({table, "--details", "--format", format, "--max-output", "1"});
        ASSERT_EQ(refused.status, 1) << format;
        // "The output would take about 4.5 MB (…"
        const std::string lead = "would take about ";
        const std::size_t at = refused.err.find(lead);
        ASSERT_NE(at, std::string::npos) << refused.err;
        const std::string size = refused.err.substr(at + lead.size());
        ASSERT_EQ(size.substr(size.find(' '), 4), " MB ") << refused.err;
        const double estimate = std::stod(size) * 1e6;
        const auto bytes = static_cast<double>(written.out.size());
        EXPECT_GT(bytes, 2e6) << format;  // the matrices' size, not the rest
        EXPECT_NEAR(estimate / bytes, 1.0, 0.1) << format << ": " << refused.err << bytes;
    }
}

TEST_F(DetailsCli, ReportLinesAfterTheBlock) {
    const Outcome r = run({file("t.csv", kExample), "--alpha", "0,1", "--decimal-separator", ",",
                           "--format", "report", "--details"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 18u + 1 + 5 + 2 + 4 + 4 + 1);
    EXPECT_EQ(lines[18], "DETAILS");
    EXPECT_EQ(lines[19], "chi_square\t4,5");
    EXPECT_EQ(lines[21], "kendall_w\t0,5625");
    EXPECT_EQ(lines[23], "adjustment\tnone");
    EXPECT_EQ(lines[24], "group\tR1\tR2\tR3");
    EXPECT_EQ(lines[25], "letters\tb\tab\ta");
    EXPECT_EQ(lines[26], "pairwise_p\tR1\tR2\tR3");
    EXPECT_EQ(lines[27].substr(0, 6), "R1\t1\t0");
    EXPECT_EQ(lines[30], "pairwise_p_adjusted\tR1\tR2\tR3");
    EXPECT_EQ(lines[34].rfind("paragraph\tA Friedman test", 0), 0u);
    // Without --details the block alone.
    const Outcome block = run({file("t.csv", kExample), "--alpha", "0,1", "--decimal-separator",
                               ",", "--format", "report"});
    EXPECT_EQ(r.out.substr(0, block.out.size()), block.out);
}

// The same table as wide, with the groups in columns, and long (text and
// workbook): the same output to the byte.
TEST_F(DetailsCli, ThreeLayoutsAnswerAlike) {
    const std::vector<std::string> options{"--alpha", "0.1", "--details", "--adjust", "fdr"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), options.begin(), options.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string wide = with({file("wide.csv", kExample)});
    const std::string columns = "id,R1,R2,R3\na,1,2,3\nb,2,1,3\nc,1,3,2\nd,1,2,3\n";
    EXPECT_EQ(with({file("columns.csv", columns), "--groups", "columns"}), wide);
    const std::string longTable =
        "subject,method,time,note\na,R1,1,x\nb,R1,2,\na,R2,2,\nc,R1,1,\nb,R2,1,\nc,R2,3,\n"
        "d,R1,1,\nd,R2,2,\na,R3,3,\nb,R3,3,\nc,R3,2,\nd,R3,3,\n";
    EXPECT_EQ(with({file("long.csv", longTable), "--long", "subject,method,time"}), wide);

    // The long table in a workbook, at B3 of a sheet.
    const fs::path book = dir_ / "long.xlsx";
    writeSheet(book, longTable);
    EXPECT_EQ(with({book.string(), "--sheet", "obs", "--long", "subject,method,time"}), wide);
}

TEST_F(DetailsCli, DroppedBlocksAndTheirMessages) {
    const std::string gaps = "id,a,x,b,c,y,d\nR1,1,,2,1,5,1\nR2,2,3,1,3,,2\nR3,3,4,3,2,6,3\n";
    const Outcome dropped =
        run({file("gaps.csv", gaps), "--alpha", "0.1", "--drop-incomplete", "--details"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(dropped.err, "2 incomplete blocks dropped: 'x', 'y'\n");
    const Outcome without = run({file("t.csv", kExample), "--alpha", "0.1", "--details"});
    EXPECT_EQ(dropped.out, without.out);

    const Outcome tooFew =
        run({file("few.csv", "id,a,b,c\nR1,1,,3\nR2,2,1,\n"), "--drop-incomplete"});
    EXPECT_EQ(tooFew.status, 1);
    EXPECT_EQ(tooFew.out, "");
    EXPECT_EQ(tooFew.err,
              "Dropping the incomplete blocks would leave only one block, and the test needs at "
              "least two: 2 of the 3 blocks have an empty cell ('b', 'c')\n");
}

TEST_F(DetailsCli, LongTableErrorsAndUsage) {
    const std::string twice = file("twice.csv", "s,g,v\na,x,1\na,y,2\nb,x,1\na,x,3\n");
    const Outcome dup = run({twice, "--long", "s,g,v"});
    EXPECT_EQ(dup.status, 1);
    EXPECT_EQ(dup.out, "");
    EXPECT_EQ(
        dup.err,
        "The block 'a' and group 'x' appear twice in the long table: on line 2 and on line 5\n");
    // In a workbook the sheet's rows are named: the table starts at row 3.
    const fs::path book = dir_ / "twice.xlsx";
    writeSheet(book, "s,g,v\na,x,1\na,y,2\nb,x,1\na,x,3\n");
    const Outcome inBook = run({book.string(), "--long", "s,g,v"});
    EXPECT_EQ(inBook.status, 1);
    EXPECT_EQ(
        inBook.err,
        "The block 'a' and group 'x' appear twice in the long table: on row 4 and on row 7\n");
    const Outcome missing = run({twice, "--long", "s,group,v"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("The long table has no column 'group' for the groups: its first "
                                "line holds 's', 'g', 'v'",
                                0),
              0u);

    const std::string good = file("t.csv", kExample);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{good, "--adjust", "holm"},             // without --details
          std::vector<std::string>{good, "--details", "--adjust", "BH"},  // unknown method
          std::vector<std::string>{good, "--long", "a,b"},                // two names
          std::vector<std::string>{good, "--long", "a,b,c", "--groups", "columns"},
          std::vector<std::string>{good, "--groups", "diagonal"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
