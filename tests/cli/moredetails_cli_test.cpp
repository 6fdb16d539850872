// rankora-cli's further details (--test, --exact-p, --effect-sizes,
// --descriptives) and the analysis of empty cells as they are
// (--incomplete), run as a user runs them. The numbers themselves are
// checked against R and scipy in tests/analysis; here, that each arrives
// under its key, that the keys of before stay as they were, and that what
// cannot be made ends the run with its reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "clirun.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"

namespace {

using nlohmann::json;
using rankora::testing::Outcome;

class MoreDetailsCli : public rankora::testing::CliFixture {};

const char* kExample = "id,a,b,c,d\nR1,1,2,1,1\nR2,2,1,3,2\nR3,3,3,2,3\n";

// Skillings & Mack (1981), Table 1, groups in rows: four cells empty.
const char* kAssembly =
    "method,1,2,3,4,5,6,7,8,9\n"
    "A,3.2,3.1,4.3,3.5,3.6,4.5,,4.3,3.5\n"
    "B,4.1,3.9,3.5,3.6,4.2,4.7,4.2,4.6,\n"
    "C,3.8,3.4,4.6,3.9,3.7,3.7,3.4,4.4,3.7\n"
    "D,4.2,4.0,4.8,4.0,3.9,,,4.9,3.9\n";

std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

TEST_F(MoreDetailsCli, EachPartArrivesUnderTheKeysOfTheIssueAfterTheOldOnes) {
    const std::string table = file("t.csv", kExample);
    const Outcome plain = run({table, "--details"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::set<std::string> old = keysOf(json::parse(plain.out)["details"]);
    EXPECT_EQ(old.count("test"), 0U);  // nothing new unless asked for

    const Outcome all = run(
        {table, "--details", "--test", "quade", "--exact-p", "--effect-sizes", "--descriptives"});
    ASSERT_EQ(all.status, 0) << all.err;
    const json d = json::parse(all.out)["details"];
    for (const std::string& key : old) EXPECT_TRUE(d.contains(key)) << key;
    EXPECT_EQ(keysOf(d["test"]), (std::set<std::string>{"name", "statistic", "df1", "df2", "p"}));
    EXPECT_EQ(d["test"]["name"], "quade");
    // quade.test on this table: its equal ranges make it Friedman's T2
    EXPECT_NEAR(d["test"]["statistic"].get<double>(), 3.8571428571428572, 1e-12);
    EXPECT_EQ(keysOf(d["exact_p"]),
              (std::set<std::string>{"p", "method", "permutations", "interval"}));
    EXPECT_EQ(d["exact_p"]["method"], "exact");
    EXPECT_EQ(d["exact_p"]["permutations"], 6 * 6 * 6 * 6);
    ASSERT_EQ(d["descriptives"].size(), 3U);
    EXPECT_EQ(
        keysOf(d["descriptives"][0]),
        (std::set<std::string>{"group", "n", "median", "q1", "q3", "min", "max", "mean_rank"}));
    EXPECT_EQ(d["descriptives"][1]["group"], "R2");
    EXPECT_EQ(d["descriptives"][1]["median"], 2);
    EXPECT_EQ(keysOf(d["effect_sizes"]),
              (std::set<std::string>{"kendall_w", "kendall_w_interval", "rank_biserial"}));
    EXPECT_EQ(d["effect_sizes"]["kendall_w"], d["kendall_w"]);
    EXPECT_TRUE(d["effect_sizes"]["rank_biserial"][0][0].is_null());
    EXPECT_EQ(d["effect_sizes"]["rank_biserial"][0][2], -1);  // R1 below R3 in every block

    const Outcome page = run({table, "--details", "--test", "page", "--page-order", "R3, R2,R1"});
    ASSERT_EQ(page.status, 0) << page.err;
    const json p = json::parse(page.out)["details"];
    EXPECT_EQ(keysOf(p["test"]), (std::set<std::string>{"name", "statistic", "p"}));
    EXPECT_EQ(p["test_about"]["order"], (json{"R3", "R2", "R1"}));
}

TEST_F(MoreDetailsCli, TheSeedFixesTheResamplingAndThePermutations) {
    const std::vector<std::string> args = {file("full.csv",
                                                "g,1,2,3,4,5,6,7,8\nA,1,3,2,5,4,2,1,3\nB,2,1,3,4,"
                                                "5,1,2,2\nC,3,2,1,1,2,3,3,1\nD,4,4,4,2,1,4,4,4\n"),
                                           "--details",
                                           "--effect-sizes",
                                           "--exact-p",
                                           "--permutations",
                                           "3000",
                                           "--seed",
                                           "17"};
    const Outcome first = run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(run(args).out, first.out);
    std::vector<std::string> other = args;
    other.back() = "18";
    const json a = json::parse(first.out)["details"]["effect_sizes"]["kendall_w_interval"];
    const json b = json::parse(run(other).out)["details"]["effect_sizes"]["kendall_w_interval"];
    EXPECT_NE(a, b);
}

TEST_F(MoreDetailsCli, IncompleteBlocksAreAnalysedAsTheyAre) {
    const std::string table = file("t.csv", kAssembly);
    const Outcome json1 = run({table, "--incomplete"});
    ASSERT_EQ(json1.status, 0) << json1.err;
    const json j = json::parse(json1.out);
    EXPECT_EQ(j["t2"], "15.493");
    EXPECT_TRUE(j["df2"].is_null());
    EXPECT_EQ(j["ranks"][0][6], "");
    EXPECT_EQ(j["details"]["test"]["name"], "skillings-mack");
    EXPECT_EQ(keysOf(j["details"]["test"]),
              (std::set<std::string>{"name", "statistic", "df", "p"}));
    EXPECT_NE(j["details"]["test_about"]["why"].get<std::string>().find("Skillings"),
              std::string::npos);

    // The report format has no report block: the details are the report.
    const Outcome report = run({table, "--incomplete", "--format", "report"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out.rfind("DETAILS\n", 0), 0U) << report.out.substr(0, 80);
    EXPECT_NE(report.out.find("test\tskillings-mack\n"), std::string::npos);

    // Into a workbook, the details stand where the report would.
    const std::string book = path("out.xlsx");
    const Outcome saved = run({table, "--incomplete", "--output", book});
    ASSERT_EQ(saved.status, 0) << saved.err;
    auto files = std::make_shared<rankora::FilesBackend>();
    rankora::SpreadsheetLink link(files);
    files->openFile(book);
    link.activateSheet(files->sheets().back().name);
    const rankora::DenseValueBlock cells = link.readRange(1, 12, 1, 3);
    EXPECT_EQ(cells.at(1, 1).text, "DETAILS OF THE ANALYSIS");
    EXPECT_EQ(cells.at(2, 11).text, "overall test:");
    EXPECT_EQ(cells.at(2, 12).text, "Skillings\u2013Mack test");
}

TEST_F(MoreDetailsCli, WhatCannotBeMadeEndsTheRunWithItsReason) {
    const std::string holes = file("t.csv", kAssembly);
    const Outcome quade = run({holes, "--incomplete", "--details", "--test", "quade"});
    EXPECT_EQ(quade.status, 1);
    EXPECT_EQ(quade.out, "");
    EXPECT_NE(quade.err.find("Quade's test needs complete blocks"), std::string::npos) << quade.err;
    const Outcome durbin = run({holes, "--incomplete", "--details", "--test", "durbin"});
    EXPECT_EQ(durbin.status, 1);
    EXPECT_NE(durbin.err.find("balanced incomplete block design"), std::string::npos) << durbin.err;
    const Outcome plot = run({holes, "--incomplete", "--plot", path("p.svg")});
    EXPECT_EQ(plot.status, 1);
    EXPECT_NE(plot.err.find("--plot"), std::string::npos) << plot.err;

    const std::string table = file("e.csv", kExample);
    const Outcome unknown = run({table, "--details", "--test", "page", "--page-order", "R1,R9,R2"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("'R9'"), std::string::npos) << unknown.err;
    const Outcome notPage =
        run({table, "--details", "--test", "quade", "--page-order", "R1,R2,R3"});
    EXPECT_EQ(notPage.status, 2);
    EXPECT_EQ(run({table, "--incomplete", "--missing", "0"}).status, 2);
    EXPECT_EQ(run({table, "--exact-p"}).status, 2);  // needs --details
    EXPECT_EQ(run({table, "--details", "--exact-p", "--permutations", "0"}).status, 2);
}

}  // namespace
