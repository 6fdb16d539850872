// rankora-cli --export FILE: the report in the format its extension names,
// its picture beside it where the format links one, and nothing written when
// the run is refused.

#include <gtest/gtest.h>

#include <filesystem>

#include "../export/readback.h"
#include "clirun.h"

namespace {

namespace fs = std::filesystem;
using rankora::testing::CliFixture;
using rankora::testing::Outcome;
using rankora::testing::ReadDocument;

class ExportOption : public CliFixture {};

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

struct ExportCase {
    const char* file;
    ReadDocument (*read)(const std::string&);
    const char* picture;  // the file beside it; empty when the document holds it
};

// The results as printed are those of a run without --export; the
// document's tables (design, test, pairs, letters, effect size) are read back.
TEST_F(ExportOption, WritesEachFormatWithItsPicture) {
    const Outcome plain = run({RANKORA_EXAMPLE_TABLE, "--adjust", "holm", "--details"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const ExportCase& c :
         {ExportCase{"report.html", rankora::testing::readHtml, ""},
          ExportCase{"report.md", rankora::testing::readMarkdown, "report-diagram.svg"},
          ExportCase{"report.tex", rankora::testing::readLatex, "report-diagram.png"},
          ExportCase{"report.docx", rankora::testing::readDocx, ""}}) {
        SCOPED_TRACE(c.file);
        const Outcome r =
            run({RANKORA_EXAMPLE_TABLE, "--adjust", "holm", "--details", "--export", path(c.file)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, plain.out);
#if RANKORA_CLI_PICTURES
        EXPECT_EQ(r.err, "");
#endif
        const ReadDocument doc = c.read(slurp(path(c.file)));
        ASSERT_EQ(doc.error, "");
        // Design, descriptives, test, pairs, letters, effect size.
        ASSERT_EQ(doc.tables.size(), 6U);
        // Ten groups' medians and quartiles, as --descriptives gives them.
        ASSERT_EQ(doc.tables[1].rows.size(), 11U);
        EXPECT_EQ(doc.tables[1].rows[1][0], "method A");
        EXPECT_EQ(doc.tables[1].rows[1][2], "2.04");
        EXPECT_EQ(doc.tables[1].rows[1][3], "1.52");
        // 45 pairs of ten groups under a head, Holm's adjusted p beside the
        // p, and each pair's rank-biserial correlation.
        ASSERT_EQ(doc.tables[3].rows.size(), 46U);
        EXPECT_NE(doc.tables[3].rows[0][5].find("Adjusted"), std::string::npos);
        EXPECT_EQ(doc.tables[3].rows[1][6], "-.24");
        // W with the bootstrap interval of the default seed (LaTeX's
        // brackets braced, as a tabular's cell needs after a line break).
        EXPECT_NE(doc.tables[5].rows[1][2].find(".50, .73"), std::string::npos);
        // The paragraph tells the same (the LaTeX reader reads tables only).
        std::string text;
        for (const std::string& p : doc.paragraphs) text += p + "\n";
        if (!std::string(c.file).ends_with(".tex")) {
            EXPECT_NE(text.find("95% CI [.50, .73]"), std::string::npos) << text;
            EXPECT_NE(text.find("Medians (first and third quartiles): method A 2.04 (1.52, 2.39)"),
                      std::string::npos)
                << text;
        }
        const std::string picture = c.picture;
        if (!picture.empty()) {
            ASSERT_TRUE(fs::exists(path(picture)));
            ASSERT_EQ(doc.pictures.size(), 1U);
            EXPECT_EQ(doc.pictures[0], picture);
            const std::string bytes = slurp(path(picture));
            if (picture.ends_with(".png"))
                EXPECT_EQ(bytes.substr(0, 8), kPngSignature);
            else
                EXPECT_NE(bytes.find("Holm-adjusted"), std::string::npos);
        }
#if RANKORA_CLI_PICTURES
        if (std::string(c.file).ends_with(".docx")) {
            ASSERT_EQ(doc.pictures.size(), 1U);
            EXPECT_EQ(doc.pictures[0].substr(0, 8), kPngSignature);
        }
#endif
    }
}

// Skillings & Mack (1981), Table 1, groups in rows: four cells empty.
const char* kAssembly =
    "method,1,2,3,4,5,6,7,8,9\n"
    "A,3.2,3.1,4.3,3.5,3.6,4.5,,4.3,3.5\n"
    "B,4.1,3.9,3.5,3.6,4.2,4.7,4.2,4.6,\n"
    "C,3.8,3.4,4.6,3.9,3.7,3.7,3.4,4.4,3.7\n"
    "D,4.2,4.0,4.8,4.0,3.9,,,4.9,3.9\n";

// Conover (1999), p. 391: seven ice creams (rows), each judge (column) tastes three.
const char* kIceCream =
    "cream,1,2,3,4,5,6,7\n"
    "I1,2,,,,3,,3\nI2,3,3,,,,3,\nI3,,1,2,,,,1\nI4,1,,1,1,,,\n"
    "I5,,2,,2,1,,\nI6,,,3,,2,1,\nI7,,,,3,,2,2\n";

// What the run's options choose, the report tells: the test of incomplete
// blocks (without W or a diagram, which need complete blocks), a comparison
// with a control, the overall test chosen instead of Friedman's.
TEST_F(ExportOption, TellsTheTestAndComparisonChosen) {
    const std::string holes = file("holes.csv", kAssembly);
    const std::string creams = file("creams.csv", kIceCream);
    struct Case {
        std::vector<std::string> args;
        std::size_t tables;
        bool incomplete;
        std::vector<std::string> says;  // in the paragraphs
    };
    for (const Case& c : std::vector<Case>{
             {{holes, "--incomplete"},
              3,  // design, descriptives, test
              true,
              {"A Skillings\u2013Mack test (Skillings and Mack, 1981) found that the 4 groups "
               "differed across the 9 blocks, SM\u00a0=\u00a015.49, \u03c72(3), "
               "p\u00a0=\u00a0.001.",
               "Medians (first and third quartiles): A 3.55 (3.42, 4.30)",
               "4 empty cells were kept as they are",
               "Kendall\u2019s W and the critical-difference diagram are made of complete blocks"}},
             {{creams, "--incomplete"},
              5,  // design, descriptives, test, Durbin's pairs, letters
              true,
              {"Durbin's test for a balanced incomplete block design (Conover, 1999) found that "
               "the 7 groups differed across the 7 blocks, F(6, 8)\u00a0=\u00a08.00, "
               "p\u00a0=\u00a0.005. Pairwise comparisons (Conover, \u03b1\u00a0=\u00a0.05, "
               "unadjusted) found"}},
             {{RANKORA_EXAMPLE_TABLE, "--details", "--posthoc", "dunn", "--control", "method A"},
              5,  // design, descriptives, test, comparisons, effect size: no letters
              false,
              {"Comparisons with the control method A (Dunn-type z, \u03b1\u00a0=\u00a0.05, "
               "Bonferroni-adjusted) found"}},
             {{RANKORA_EXAMPLE_TABLE, "--details", "--test", "quade"},
              6,
              false,
              {"A Quade test (Quade, 1979) found that the 10 groups differed across the 11 "
               "blocks, F(9, 90)\u00a0=\u00a0"}}}) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--export", path("r.html")});
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const ReadDocument doc = rankora::testing::readHtml(slurp(path("r.html")));
        ASSERT_EQ(doc.error, "");
        EXPECT_EQ(doc.tables.size(), c.tables);
        std::string text;
        for (const std::string& p : doc.paragraphs) text += p + "\n";
        for (const std::string& says : c.says)
            EXPECT_NE(text.find(says), std::string::npos) << says << "\n" << text;
        EXPECT_EQ(doc.pictures.size(), c.incomplete ? 0U : 1U);
        if (c.args[0] == holes) {
            // The design says which test and why.
            ASSERT_GE(doc.tables[0].rows.size(), 5U);
            EXPECT_NE(doc.tables[0].rows[4][1].find("do not form a balanced"), std::string::npos);
        }
    }
}

// A name the tool cannot write is refused before anything is read or
// written: another extension, a picture named twice, --adjust with nothing to
// adjust, a folder that is not there.
TEST_F(ExportOption, RefusesWhatItCannotWriteAndWritesNothing) {
    const std::string book = path("book.xlsx");
    for (const auto& [args, status, says] :
         std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
             {{"--export", path("r.pdf")},
              2,
              "HTML (.html), Markdown (.md), LaTeX (.tex) or Word (.docx)"},
             {{"--export", path("r.md"), "--plot", path("r-diagram.svg")},
              2,
              "that --export writes"},
             {{"--adjust", "holm"}, 2, "--adjust needs --details or --export"},
             {{"--export", path("missing/r.html"), "--output", book}, 1, "does not exist"}}) {
        std::vector<std::string> full = {RANKORA_EXAMPLE_TABLE};
        full.insert(full.end(), args.begin(), args.end());
        const Outcome r = run(full);
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(book)) << "the workbook was written before the report was refused";
    for (const char* name : {"r.pdf", "r.md", "r-diagram.svg"})
        EXPECT_FALSE(fs::exists(path(name)));
}

// The diagram of .docx and .tex is painted by the picture module: a copy of
// the tool without it (or a build without the window) writes HTML and
// Markdown as ever; without the module in a build that has one, .docx fails
// before anything is written, in a build without one it is written without
// the diagram, and the tool says so.
TEST_F(ExportOption, WithoutThePictureModule) {
#if RANKORA_CLI_PICTURES
    fs::create_directories(dir_ / "alone");
    const fs::path alone = dir_ / "alone" / fs::path(RANKORA_CLI_PATH).filename();
    fs::copy_file(RANKORA_CLI_PATH, alone);
    const std::string tool = alone.string();
#else
    const std::string tool = RANKORA_CLI_PATH;
#endif
    const Outcome html = runTool(tool, {RANKORA_EXAMPLE_TABLE, "--export", path("r.html")});
    EXPECT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(html.err, "");
    EXPECT_EQ(rankora::testing::readHtml(slurp(path("r.html"))).pictures.size(), 1U);
    const Outcome docx = runTool(tool, {RANKORA_EXAMPLE_TABLE, "--export", path("r.docx")});
#if RANKORA_CLI_PICTURES
    EXPECT_EQ(docx.status, 1);
    EXPECT_NE(docx.err.find("picture module"), std::string::npos) << docx.err;
    EXPECT_FALSE(fs::exists(path("r.docx")));
#else
    EXPECT_EQ(docx.status, 0) << docx.err;
    EXPECT_NE(docx.err.find("The diagram is left out of"), std::string::npos) << docx.err;
    EXPECT_EQ(rankora::testing::readDocx(slurp(path("r.docx"))).pictures.size(), 0U);
#endif
}

}  // namespace
