// The report: the document made of the results (which parts, in which
// order, from which numbers) and the four formats it is written in, read
// back by parsers of their own with identifiers that are markup in every one
// of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/model.h"
#include "export/report.h"
#include "export/reportfile.h"
#include "export/writers.h"
#include "link/files/xlsxwrite.h"
#include "link/files/zippackage.h"
#include "plot/rankpictures.h"
#include "readback.h"

namespace rankora::exports {
namespace {

using testing::normalised;
using testing::ReadDocument;

// Markup of HTML and XML, of Markdown and of LaTeX, a line break, a tab, a
// character XML cannot hold, and letters beyond ASCII.
const std::vector<std::string> kHostile = {"<b>A</b> & \"x\" 'y' \x01", "B|*_`[l](u)\\ $x$ ~^ \n--",
                                           "C {#}%&_\t\u00dcnal \u03b1 \\\\ [1]"};

// The example of the paragraph's tests: T2 3.857, F(2, 6), p 0.0837; at
// alpha 0.1 only the first and third group differ.
AnalysisModel calculated(const std::vector<std::string>& ids, const char* alpha) {
    AnalysisModel m;
    m.loadTable(std::vector<std::vector<std::string>>{{"id", "a", "b", "c", "d"},
                                                      {ids[0], "1", "2", "1", "1"},
                                                      {ids[1], "2", "1", "3", "2"},
                                                      {ids[2], "3", "3", "2", "3"}},
                std::nullopt);
    m.setAlphaText(alpha);
    m.calculate();
    return m;
}

ReportInput input(const std::vector<std::string>& ids, const char* alpha,
                  Adjustment adjustment = Adjustment::None) {
    const AnalysisModel m = calculated(ids, alpha);
    const AnalysisDetails d(detailsInput(m), adjustment);
    ReportInput in = reportInput(d, ids, '.');
    in.source = "study.csv";
    in.program = "Rankora 9.9";
    in.date = "2024-05-02";
    return in;
}

// Eight bytes of PNG signature and a header: not a picture to look at, but
// bytes a writer must carry unchanged.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "header and image data";

Diagram diagramOf(const ReportInput& in) {
    return Diagram{plot::layoutCdDiagram(diagramInput(in)), kPng};
}

std::vector<std::string> tableIds(const Document& doc) {
    std::vector<std::string> ids;
    for (const Block& b : doc.blocks) {
        if (const auto* t = std::get_if<Table>(&b)) ids.push_back(t->id);
        if (std::holds_alternative<Figure>(b)) ids.emplace_back("figure");
        if (std::holds_alternative<Paragraph>(b)) ids.emplace_back("paragraph");
    }
    return ids;
}

const Table& table(const Document& doc, const std::string& id) {
    for (const Block& b : doc.blocks)
        if (const auto* t = std::get_if<Table>(&b); t != nullptr && t->id == id) return *t;
    throw std::runtime_error("no table " + id);
}

// The parts are those the results have: the comparison's tables only after
// a significant test, the descriptives, the chosen test, the interval of W and
// the rank-biserial correlations only when an analysis gave them.
TEST(ReportDocument, HasThePartsTheResultsHave) {
    const std::vector<std::string> ids = {"R1", "R2", "R3"};
    {
        const ReportInput in = input(ids, "0.1", Adjustment::Holm);
        const Diagram diagram = diagramOf(in);
        const Document doc = reportDocument(in, &diagram);
        EXPECT_EQ(tableIds(doc),
                  (std::vector<std::string>{"paragraph", "design", "overall", "pairs", "letters",
                                            "effects", "figure"}));
        EXPECT_EQ(doc.title, "Rankora report: study.csv");
        EXPECT_EQ(doc.byline, "study.csv, Rankora 9.9, 2024-05-02");
        const Table& pairs = table(doc, "pairs");
        EXPECT_EQ(pairs.label, "Table 3");
        EXPECT_EQ(plainText(pairs.title),
                  "Pairwise comparisons (Conover, \u03b1 = .10, Holm-adjusted)");
        ASSERT_EQ(pairs.rows.size(), 3U);
        // R1 and R3: mean ranks 1.25 and 2.75, Holm-adjusted p 0.0963 < 0.1.
        EXPECT_EQ(pairs.rows[1], (std::vector<std::string>{"R1", "R3", "-1.50", "2.78", ".032",
                                                           ".096", "different"}));
        EXPECT_EQ(table(doc, "letters").rows[0], (std::vector<std::string>{"R3", "2.75", "a"}));
        EXPECT_EQ(table(doc, "overall").rows,
                  (std::vector<std::vector<std::string>>{
                      {"Friedman, F form (Conover, 1999)", "F (T2)", "3.86", "2, 6", ".084"},
                      {"Friedman, chi-square form", "\u03c7\u00b2 (T1)", "4.50", "2", ".105"}}));
        EXPECT_EQ(table(doc, "effects").rows[0],
                  (std::vector<std::string>{"Kendall\u2019s W", ".56"}));
    }
    {
        // Not significant: no pairs, no letters; no diagram given.
        const Document doc = reportDocument(input(ids, "0.05"), nullptr);
        EXPECT_EQ(tableIds(doc),
                  (std::vector<std::string>{"paragraph", "design", "overall", "effects"}));
        EXPECT_EQ(table(doc, "design").rows[2], (std::vector<std::string>{"Empty cells", "none"}));
    }
    {
        ReportInput in = input(ids, "0.1");
        in.chosenTest =
            TestStatement{"A Quade test", "Quade, 1979", "F", {2, 6}, 4.2, 0.07, "Quade (1979)"};
        in.kendallWInterval = LevelInterval{0.1, 0.9, 0.95};
        in.kendallWIntervalMethod = "percentile bootstrap over blocks, 2,000 resamples";
        in.descriptives = {
            {4, 1, 1, 1.5, 1, 2, 1.25}, {4, 2, 1.75, 2.25, 1, 3, 2}, {4, 3, 2.75, 3, 2, 3, 2.75}};
        for (PairResult& p : in.comparison.pairs) p.rankBiserial = -0.5;
        const Document doc = reportDocument(in, nullptr);
        EXPECT_EQ(tableIds(doc),
                  (std::vector<std::string>{"paragraph", "design", "descriptives", "overall",
                                            "pairs", "letters", "effects"}));
        EXPECT_TRUE(
            plainText(std::get<Paragraph>(doc.blocks[0]).text)
                .starts_with("A Quade test (Quade, 1979) found that the 3 groups differed"));
        EXPECT_TRUE(plainText(std::get<Paragraph>(doc.blocks[0]).text)
                        .ends_with("Medians (first and third quartiles): R1 1.00 (1.00, 1.50); "
                                   "R2 2.00 (1.75, 2.25); R3 3.00 (2.75, 3.00)."));
        EXPECT_EQ(table(doc, "overall").rows[0],
                  (std::vector<std::string>{"Quade (1979)", "F", "4.20", "2, 6", ".070"}));
        EXPECT_EQ(
            table(doc, "descriptives").rows[1],
            (std::vector<std::string>{"R2", "4", "2.00", "1.75", "2.25", "1.00", "3.00", "2.00"}));
        EXPECT_EQ(table(doc, "pairs").rows[0][5], "-.50");
        EXPECT_EQ(table(doc, "effects").rows[0],
                  (std::vector<std::string>{"Kendall\u2019s W", ".56", "[.10, .90]"}));
        EXPECT_NE(plainText(table(doc, "effects").note).find("2,000 resamples"), std::string::npos);
    }
}

// Past the listed pairs the document says how many differ instead of a
// table; the diagram still draws every decision.
TEST(ReportDocument, TooManyPairsAreToldNotListed) {
    constexpr int k = 51;
    std::vector<std::vector<std::string>> rows = {{"id", "b1", "b2", "b3"}};
    std::vector<std::string> ids;
    for (int g = 0; g < k; ++g) {
        ids.push_back("G" + std::to_string(g));
        rows.push_back({ids.back(), std::to_string(g), std::to_string(g), std::to_string(g + 1)});
    }
    AnalysisModel m;
    m.loadTable(rows, std::nullopt);
    m.setAlphaText("0.05");
    m.calculate();
    const AnalysisDetails d(detailsInput(m));
    const ReportInput in = reportInput(d, ids, '.');
    ASSERT_TRUE(in.comparison.made);
    EXPECT_TRUE(in.comparison.pairs.empty());
    EXPECT_EQ(in.comparison.differs.size(), static_cast<std::size_t>(k * k));
    const Document doc = reportDocument(in, nullptr);
    EXPECT_EQ(tableIds(doc), (std::vector<std::string>{"paragraph", "design", "overall",
                                                       "paragraph", "letters", "effects"}));
    EXPECT_TRUE(plainText(std::get<Paragraph>(doc.blocks[3]).text)
                    .starts_with("The 1275 pairs of the 51 groups are too many to list here; "));
}

struct FormatCase {
    Format format;
    ReadDocument (*read)(const std::string&);
};

// The document's texts as a reader of the format sees them: every table with
// its head and cells as written (identifiers that are markup included), the
// paragraph, the picture.
class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ReadBackAsWritten) {
    const FormatCase& c = GetParam();
    const ReportInput in = input(kHostile, "0.1");
    const Diagram diagram = diagramOf(in);
    const Document doc = reportDocument(in, &diagram);
    const std::vector<ReportFile> files = reportFiles(doc, "/tmp/out/my report.x", c.format);
    ASSERT_FALSE(files.empty());
    ReadDocument read = c.read(files.back().bytes);
    ASSERT_EQ(read.error, "");
    for (testing::ReadTable& t : read.tables)
        for (std::vector<std::string>& row : t.rows)
            for (std::string& cell : row) cell = normalised(cell);

    std::vector<const Table*> tables;
    for (const Block& b : doc.blocks)
        if (const auto* t = std::get_if<Table>(&b)) tables.push_back(t);
    ASSERT_EQ(read.tables.size(), tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::vector<std::vector<std::string>> want;
        want.emplace_back();
        for (const RichText& head : tables[i]->head)
            want.back().push_back(normalised(plainText(head)));
        for (const std::vector<std::string>& row : tables[i]->rows) {
            want.emplace_back();
            for (const std::string& cell : row)
                want.back().push_back(c.format == Format::Latex ? latexText(normalised(cell))
                                                                : normalised(cell));
        }
        if (c.format == Format::Latex) {
            // The head as LaTeX, the body cells as their escapes: the
            // tabular's structure is what is checked here (pdflatex reads the
            // texts in the office tests).
            ASSERT_EQ(read.tables[i].rows.size(), want.size()) << tables[i]->id;
            for (std::size_t r = 1; r < want.size(); ++r)
                EXPECT_EQ(read.tables[i].rows[r], want[r]) << tables[i]->id;
        } else {
            EXPECT_EQ(read.tables[i].rows, want) << tables[i]->id;
        }
    }
    // A superscript is a character of its own in Markdown, a raised run elsewhere.
    const RichText& text = std::get<Paragraph>(doc.blocks[0]).text;
    std::string paragraph;
    for (const TextRun& run : text) paragraph += run.text;
    if (c.format == Format::Markdown) paragraph = plainText(text);
    if (c.format != Format::Latex) {
        bool found = false;
        for (const std::string& p : read.paragraphs)
            found = found || normalised(p) == normalised(paragraph);
        EXPECT_TRUE(found) << paragraph;
    }

    ASSERT_EQ(read.pictures.size(), 1U);
    switch (c.format) {
        case Format::Html:
            EXPECT_TRUE(read.pictures[0].starts_with("<svg>")) << read.pictures[0];
            EXPECT_EQ(files.size(), 1U);
            break;
        case Format::Markdown:
            ASSERT_EQ(files.size(), 2U);
            EXPECT_EQ(read.pictures[0], "my%20report-diagram.svg");
            EXPECT_EQ(files[0].path, "/tmp/out/my report-diagram.svg");
            EXPECT_EQ(files[0].bytes, std::get<Figure>(doc.blocks.back()).svg);
            break;
        case Format::Latex:
            ASSERT_EQ(files.size(), 2U);
            EXPECT_EQ(read.pictures[0], "my-report-diagram.png");
            EXPECT_EQ(files[0].path, "/tmp/out/my-report-diagram.png");
            EXPECT_EQ(files[0].bytes, kPng);
            break;
        case Format::Docx:
            EXPECT_EQ(read.pictures[0], kPng);
            EXPECT_EQ(files.size(), 1U);
            break;
    }
}

std::string formatName(const ::testing::TestParamInfo<FormatCase>& info) {
    static const char* const kNames[] = {"Html", "Markdown", "Latex", "Docx"};
    return kNames[static_cast<int>(info.param.format)];
}

INSTANTIATE_TEST_SUITE_P(Export, Formats,
                         ::testing::Values(FormatCase{Format::Html, testing::readHtml},
                                           FormatCase{Format::Markdown, testing::readMarkdown},
                                           FormatCase{Format::Latex, testing::readLatex},
                                           FormatCase{Format::Docx, testing::readDocx}),
                         formatName);

// Statistics in italics and the 2 of χ² raised, in each format's own markup.
TEST(Formats, SetStatisticsInItalics) {
    Document doc;
    RichText text;
    appendRun(text, "A test found ");
    appendRun(text, "\u03c7", true);
    appendRun(text, "2", false, true);
    appendRun(text, "(2) = 4.50, ");
    appendRun(text, "p", true);
    appendRun(text, " = .105.");
    doc.blocks.emplace_back(Paragraph{text});
    EXPECT_NE(toHtml(doc).find("<p>A test found <i>\u03c7</i><sup>2</sup>(2) = 4.50, <i>p</i> = "
                               ".105.</p>"),
              std::string::npos);
    EXPECT_NE(toMarkdown(doc, "").find("A test found *\u03c7*\u00b2(2) = 4.50, *p* = .105."),
              std::string::npos);
    EXPECT_NE(toLatex(doc, "").find("A test found \\textit{\\ensuremath{\\chi}}"
                                    "\\textsuperscript{2}(2) = 4.50, \\textit{p} = .105."),
              std::string::npos);
    const std::string package = toDocx(doc);
    files::ZipReader zip = files::ZipReader::openMemory(package.data(), package.size(), "docx");
    const std::string xml = zip.read(zip.find("word/document.xml"));
    EXPECT_NE(xml.find("<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">\u03c7</w:t></w:r>"
                       "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t "
                       "xml:space=\"preserve\">2</w:t></w:r>"),
              std::string::npos)
        << xml;
}

TEST(ReportFiles, FormatByExtensionAndThePictureBeside) {
    for (const auto& [path, format] : std::vector<std::pair<std::string, std::optional<Format>>>{
             {"r.html", Format::Html},
             {"r.HTM", Format::Html},
             {"r.md", Format::Markdown},
             {"r.Markdown", Format::Markdown},
             {"r.tex", Format::Latex},
             {"r.DOCX", Format::Docx},
             {"r.pdf", std::nullopt},
             {"r.doc", std::nullopt},
             {"docx", std::nullopt}})
        EXPECT_EQ(formatOf(path), format) << path;
    EXPECT_EQ(formatRefusal("r.pdf"),
              "A report is written as HTML (.html), Markdown (.md), LaTeX (.tex) or Word (.docx): "
              "name the file with one of these extensions, not 'r.pdf'");
    EXPECT_EQ(picturePath("out/Study_1 (v2).tex", Format::Latex), "out/Study-1--v2--diagram.png");
    EXPECT_EQ(picturePath("out/Study_1 (v2).md", Format::Markdown), "out/Study_1 (v2)-diagram.svg");
    EXPECT_EQ(picturePath("r.html", Format::Html), "");

    // LaTeX without a painted picture leaves the figure out and writes the
    // document alone; Markdown takes the SVG, which needs no painting.
    const ReportInput in = input({"R1", "R2", "R3"}, "0.1");
    const Diagram unpainted{plot::layoutCdDiagram(diagramInput(in)), ""};
    const Document doc = reportDocument(in, &unpainted);
    const std::vector<ReportFile> tex = reportFiles(doc, "r.tex", Format::Latex);
    ASSERT_EQ(tex.size(), 1U);
    EXPECT_EQ(tex[0].bytes.find("\\includegraphics"), std::string::npos);
    EXPECT_EQ(testing::readDocx(reportFiles(doc, "r.docx", Format::Docx)[0].bytes).pictures.size(),
              0U);
    EXPECT_EQ(reportFiles(doc, "r.md", Format::Markdown).size(), 2U);
}

// The files are saved as a workbook is: a failure (here a full disk) names
// the file and leaves the old one whole.
TEST(ReportFiles, AFullDiskIsReportedAndTheOldFileKept) {
    std::random_device rd;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rankora-export-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "report.html").string();
    std::ofstream(path) << "the old report";
    files::testing::failWritesAfter(100);
    try {
        writeReportFiles({{path, std::string(5000, 'x')}});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("report.html"), std::string::npos) << e.what();
    }
    files::testing::failWritesAfter(-1);
    {
        std::ifstream in(path);  // closed before its folder goes (Windows keeps an open file)
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old report");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rankora::exports
