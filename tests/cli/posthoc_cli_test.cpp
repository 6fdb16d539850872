// rankora-cli's --posthoc and --control, run as a user runs them: the
// member "posthoc" of the details, what it leaves as it was, the adjustment
// each test takes, the refusals, the report lines and the pictures.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "clirun.h"

namespace {

using nlohmann::json;
using rankora::testing::Outcome;

class PosthocCli : public rankora::testing::CliFixture {
  protected:
    json details(const std::vector<std::string>& extra) {
        std::vector<std::string> args{RANKORA_EXAMPLE_TABLE, "--details"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        return json::parse(o.out)["details"];
    }
};

// The ten methods of the example, 11 blocks: the overall test is significant.
TEST_F(PosthocCli, EveryTestAddsItsMemberAndLeavesTheDetailsAsTheyWere) {
    json plain = details({});
    ASSERT_FALSE(plain.contains("posthoc"));
    for (const char* test : {"conover", "nemenyi", "dunn", "exact", "wilcoxon", "sign"}) {
        json d = details({"--posthoc", test});
        ASSERT_TRUE(d.contains("posthoc")) << test;
        const json post = d["posthoc"];
        d.erase("posthoc");
        EXPECT_EQ(d, plain) << test;
        for (const char* key :
             {"test", "statistic_name", "reference", "source", "adjustment", "critical_difference",
              "notes", "statistic", "pairwise_p", "pairwise_p_adjusted", "different", "letters"})
            EXPECT_TRUE(post.contains(key)) << test << " " << key;
        ASSERT_EQ(post["pairwise_p"].size(), 10u);
        for (std::size_t i = 0; i < 10; ++i) {
            EXPECT_TRUE(post["pairwise_p"][i][i].is_null()) << test;
            EXPECT_FALSE(post["different"][i][i].get<bool>()) << test;
            for (std::size_t j = 0; j < 10; ++j)
                if (i != j) {
                    EXPECT_EQ(post["pairwise_p"][i][j], post["pairwise_p"][j][i]) << test;
                    EXPECT_EQ(post["different"][i][j].get<bool>(),
                              post["pairwise_p_adjusted"][i][j].get<double>() < 0.05)
                        << test;
                }
        }
    }
    // Conover's own matrices are the details' (which have 1 on the diagonal).
    const json conover = details({"--posthoc", "conover"})["posthoc"];
    EXPECT_EQ(conover["test"], "Conover");
    EXPECT_EQ(conover["pairwise_p"][0][1], plain["pairwise_p"][0][1]);
    EXPECT_EQ(conover["letters"], plain["letters"]);
}

TEST_F(PosthocCli, EachTestTakesItsAdjustmentUnlessOneIsGiven) {
    EXPECT_EQ(details({"--posthoc", "dunn"})["posthoc"]["adjustment"], "bonferroni");
    EXPECT_EQ(details({"--posthoc", "wilcoxon"})["posthoc"]["adjustment"], "holm");
    EXPECT_EQ(details({"--posthoc", "conover"})["posthoc"]["adjustment"], "none");
    const json dunn = details({"--posthoc", "dunn", "--adjust", "none"});
    EXPECT_EQ(dunn["posthoc"]["adjustment"], "none");
    EXPECT_EQ(dunn["posthoc"]["pairwise_p"], dunn["posthoc"]["pairwise_p_adjusted"]);
    // The details keep the adjustment they were given, none by default.
    EXPECT_EQ(details({"--posthoc", "dunn"})["adjustment"], "none");
    // Nemenyi's p is family-wise already: the adjusted matrix equals it.
    const json nemenyi = details({"--posthoc", "nemenyi", "--adjust", "holm"});
    EXPECT_EQ(nemenyi["posthoc"]["adjustment"], "none");
    EXPECT_EQ(nemenyi["posthoc"]["pairwise_p"], nemenyi["posthoc"]["pairwise_p_adjusted"]);
    EXPECT_TRUE(nemenyi["posthoc"]["critical_difference"].is_number());
    EXPECT_TRUE(details({"--posthoc", "wilcoxon"})["posthoc"]["critical_difference"].is_null());
}

TEST_F(PosthocCli, AgainstAControl) {
    const json post = details({"--posthoc", "dunn", "--control", "method C"})["posthoc"];
    EXPECT_EQ(post["control"], "method C");
    EXPECT_TRUE(post["letters"].is_null());
    ASSERT_EQ(post["versus_control"].size(), 9u);
    EXPECT_EQ(post["versus_control"][0]["group"], "method A");
    EXPECT_EQ(post["versus_control"][2]["group"], "method D");
    // The others' pairs are not compared: null, and never different.
    EXPECT_TRUE(post["pairwise_p"][0][1].is_null());
    EXPECT_FALSE(post["different"][0][1].get<bool>());
    // Bonferroni over the nine comparisons.
    const double p = post["versus_control"][0]["p"];
    EXPECT_DOUBLE_EQ(post["versus_control"][0]["p_adjusted"].get<double>(), std::min(1.0, 9 * p));
    EXPECT_EQ(post["pairwise_p"][2][0], post["versus_control"][0]["p"]);
}

TEST_F(PosthocCli, RefusesWhatItCannotDo) {
    Outcome o = run({RANKORA_EXAMPLE_TABLE, "--details", "--control", "method Z"});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("--control 'method Z' is not a group of the table: its 10 groups are "
                         "'method A', 'method B'"),
              std::string::npos)
        << o.err;
    const std::string twice = file("twice.csv", "id,a,b,c\nX,1,2,3\nY,2,1,1\nX,3,3,2\n");
    o = run({twice, "--details", "--control", "X"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("names 2 groups of the table (data rows 1 and 3)"), std::string::npos)
        << o.err;
    o = run({RANKORA_EXAMPLE_TABLE, "--posthoc", "nemenyi"});
    EXPECT_EQ(o.status, 2) << "--posthoc needs --details";
    o = run({RANKORA_EXAMPLE_TABLE, "--details", "--posthoc", "tukey"});
    EXPECT_EQ(o.status, 2);
}

TEST_F(PosthocCli, ReportLinesAndParagraph) {
    const Outcome o =
        run({RANKORA_EXAMPLE_TABLE, "--details", "--posthoc", "nemenyi", "--format", "report"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::size_t at = o.out.find("\nPOSTHOC\ntest\tNemenyi\nstatistic_name\tq\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(o.out.find("\nadjustment\tnone\ncritical_difference\t", at), std::string::npos);
    EXPECT_NE(o.out.find("\nparagraph\tA Friedman test", at), std::string::npos);
    EXPECT_NE(o.out.find("Pairwise comparisons (Nemenyi, \xCE\xB1 = 0.05, family-wise) found", at),
              std::string::npos);
    EXPECT_NE(o.out.find("\ndifferent\tmethod A\t", at), std::string::npos);
}

// The diagram follows the comparison: its caption names it, and with a
// control says so.
TEST_F(PosthocCli, PlotFollowsThePosthoc) {
    const std::string svg = path("cd.svg");
    Outcome o = run({RANKORA_EXAMPLE_TABLE, "--details", "--posthoc", "nemenyi", "--plot", svg});
    ASSERT_EQ(o.status, 0) << o.err;
    std::string text = slurp(svg);
    EXPECT_NE(text.find("Nemenyi, \xCE\xB1\xC2\xA0=\xC2\xA0"
                        "0.05, family-wise; CD"),
              std::string::npos);
    EXPECT_NE(text.find(">CD = "), std::string::npos);
    o = run({RANKORA_EXAMPLE_TABLE, "--details", "--posthoc", "dunn", "--control", "method A",
             "--plot", svg});
    ASSERT_EQ(o.status, 0) << o.err;
    text = slurp(svg);
    EXPECT_NE(text.find("interval of the control method A"), std::string::npos);
    // Without --posthoc the diagram is the comparison table's, as it was.
    o = run({RANKORA_EXAMPLE_TABLE, "--details", "--plot", svg});
    EXPECT_NE(slurp(svg).find("Conover, \xCE\xB1\xC2\xA0=\xC2\xA0"
                              "0.05, unadjusted"),
              std::string::npos);
}

}  // namespace
