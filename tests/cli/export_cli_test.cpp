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
        ASSERT_EQ(doc.tables.size(), 5U);
        // 45 pairs of ten groups under a head, Holm's adjusted p beside the p.
        ASSERT_EQ(doc.tables[2].rows.size(), 46U);
        EXPECT_NE(doc.tables[2].rows[0][5].find("Adjusted"), std::string::npos);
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
