// The reports rankora-cli exports, opened by the programs their readers use:
// the .docx converted to PDF by a headless LibreOffice (its text read by
// pdftotext, its pictures listed by pdfimages), the Markdown rendered by
// cmark-gfm, the LaTeX compiled by pdflatex where it is installed.
// Needs soffice, poppler-utils and cmark-gfm.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Blanks, no-break spaces and line breaks as single spaces: a PDF's text
// breaks where its lines do.
std::string squeezed(std::string text) {
    for (std::size_t at = text.find("\u00a0"); at != std::string::npos; at = text.find("\u00a0"))
        text.replace(at, 2, " ");
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Identifiers that are markup in HTML, XML, Markdown and LaTeX.
const std::vector<std::string> kIds = {"<b>A</b> & \"x\"", "B|*_$x$ ~^ [l](u)",
                                       "C {#}%&_ \u00dcnal \u03b1 \\ --"};

class ExportedReport : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("rankora-export-office-" + std::to_string(rd()));
        fs::create_directories(dir_);
        // The example of the paragraph's tests under those names: at alpha
        // 0.1 the first and third group differ.
        std::ofstream csv(dir_ / "hostile.csv");
        csv << "id,a,b,c,d\n";
        const char* rows[] = {",1,2,1,1\n", ",2,1,3,2\n", ",3,3,2,3\n"};
        for (std::size_t i = 0; i < kIds.size(); ++i) {
            std::string quoted = kIds[i];
            for (std::size_t at = quoted.find('"'); at != std::string::npos;
                 at = quoted.find('"', at + 2))
                quoted.insert(at, 1, '"');
            csv << '"' << quoted << '"' << rows[i];
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Exports the table as `name`; the tool's messages when it failed.
    std::string exportAs(const std::string& name) const {
        const std::string command = "'" + std::string(RANKORA_CLI_PATH) + "' '" +
                                    (dir_ / "hostile.csv").string() + "' --alpha 0.1 --export '" +
                                    (dir_ / name).string() + "' > /dev/null";
        return std::system((command + " 2> '" + (dir_ / "err").string() + "'").c_str()) == 0
                   ? std::string()
                   : slurp(dir_ / "err") + " (failed)";
    }

    fs::path dir_;
};

TEST_F(ExportedReport, WordDocumentOpensInLibreOffice) {
    ASSERT_EQ(exportAs("report.docx"), "");
    const fs::path pdf = dir_ / "pdf" / "report.pdf";
    const std::string converted =
        run("soffice -env:UserInstallation=file://" + (dir_ / "profile").string() +
            " --headless --convert-to pdf --outdir '" + (dir_ / "pdf").string() + "' '" +
            (dir_ / "report.docx").string() + "'");
    ASSERT_TRUE(fs::exists(pdf)) << converted;
    const std::string text = squeezed(run("pdftotext -enc UTF-8 '" + pdf.string() + "' -"));
    for (const std::string& fragment :
         {std::string("A Friedman test in its F form (Conover, 1999) found that the 3 groups "
                      "differed across the 4 blocks"),
          std::string("(chi-square form: \u03c7"), std::string("Table 3"),
          std::string("Pairwise comparisons (Conover, \u03b1 = .10, unadjusted)"),
          std::string("Critical-difference diagram")})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
    for (const std::string& id : kIds) EXPECT_NE(text.find(id), std::string::npos) << id;
    // One picture: the diagram.
    const std::string images = run("pdfimages -list '" + pdf.string() + "'");
    int pictures = 0;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" image ") != std::string::npos) ++pictures;
    EXPECT_EQ(pictures, 1) << images;
}

TEST_F(ExportedReport, MarkdownRendersItsTablesWithTheIdentifiersAsText) {
    ASSERT_EQ(exportAs("report.md"), "");
    const std::string html =
        run("cmark-gfm --extension table '" + (dir_ / "report.md").string() + "'");
    int tables = 0;
    for (std::size_t at = html.find("<table>"); at != std::string::npos;
         at = html.find("<table>", at + 1))
        ++tables;
    EXPECT_EQ(tables, 6) << html;
    EXPECT_EQ(html.find("<b>A</b>"), std::string::npos) << "an identifier became markup";
    EXPECT_NE(html.find("&lt;b&gt;A&lt;/b&gt; &amp; &quot;x&quot;"), std::string::npos) << html;
    EXPECT_NE(html.find("<td align=\"left\">B|*_$x$ ~^ [l](u)</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<em>p</em>\u00a0=\u00a0.084"), std::string::npos) << html;
    EXPECT_NE(html.find("<img src=\"report-diagram.svg\""), std::string::npos) << html;
}

// LaTeX is not installed where the tests run unless someone chose to: the
// structure of the .tex is checked by the unit tests, and here it compiles.
TEST_F(ExportedReport, LatexCompilesWithPdflatex) {
    if (!installed("pdflatex")) GTEST_SKIP() << "pdflatex is not installed";
    ASSERT_EQ(exportAs("report.tex"), "");
    ASSERT_TRUE(fs::exists(dir_ / "report-diagram.png"));
    const std::string log = run("cd '" + dir_.string() +
                                "' && pdflatex -interaction=nonstopmode -halt-on-error report.tex");
    ASSERT_TRUE(fs::exists(dir_ / "report.pdf")) << log;
    const std::string text =
        squeezed(run("pdftotext -enc UTF-8 '" + (dir_ / "report.pdf").string() + "' -"));
    for (const std::string& id : kIds) EXPECT_NE(text.find(id), std::string::npos) << id << text;
    EXPECT_NE(run("pdfimages -list '" + (dir_ / "report.pdf").string() + "'").find(" image "),
              std::string::npos);
}

}  // namespace
