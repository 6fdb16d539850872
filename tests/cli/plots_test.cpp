// rankora-cli --plot and --plot-means, run as a user runs them.

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clirun.h"
#include "link/files/zippackage.h"
#include "link/nativefs.h"

namespace {

using rankora::testing::Outcome;

namespace fs = std::filesystem;

// A text with its no-break spaces as plain ones.
std::string plain(std::string text) {
    for (std::size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;)
        text.replace(at, 2, " ");
    return text;
}

// Whether a text is well-formed XML, and its character data.
bool wellFormed(const std::string& xml, std::string& data) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &data);
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        static_cast<std::string*>(user)->append(text, static_cast<std::size_t>(length));
    });
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

class PlotOptions : public rankora::testing::CliFixture {
  protected:
    std::vector<std::string> filesHere() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = rankora::utf8FromPath(e.path().filename());
            if (name.rfind("stdout-", 0) != 0 && name.rfind("stderr-", 0) != 0)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PlotOptions, WriteBothPicturesNamingEveryGroup) {
    const Outcome r =
        run({RANKORA_EXAMPLE_TABLE, "--plot", path("cd.svg"), "--plot-means", path("means.SVG")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"comparison\""), std::string::npos) << "the results are printed as well";
    for (const auto& [file, title] : {std::pair{"cd.svg", "Critical-difference diagram"},
                                      std::pair{"means.SVG", "Mean-rank plot"}}) {
        const std::string svg = slurp(path(file));
        std::string data;
        ASSERT_TRUE(wellFormed(svg, data)) << file;
        EXPECT_NE(data.find(title), std::string::npos);
        for (char m = 'A'; m <= 'J'; ++m)
            EXPECT_NE(data.find(std::string("method ") + m), std::string::npos)
                << file << ": method " << m;
        EXPECT_NE(plain(data).find("Conover, \xCE\xB1 = 0.05, unadjusted"), std::string::npos)
            << file;
    }
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"cd.svg", "means.SVG"}))
        << "no partial files left";
}

TEST_F(PlotOptions, WithoutComparisonTheCaptionSaysSo) {
    std::ofstream(path("t.csv")) << "id,a,b,c\nR1,1,2,3\nR2,2,3,1\nR3,3,1,2\n";
    const Outcome r = run({path("t.csv"), "--plot", path("cd.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string data;
    ASSERT_TRUE(wellFormed(slurp(path("cd.svg")), data));
    EXPECT_NE(plain(data).find("not significant at \xCE\xB1 = 0.05"), std::string::npos) << data;
}

TEST_F(PlotOptions, OtherFormatsAreUsageErrors) {
    for (const std::string option : {"--plot", "--plot-means"}) {
        const Outcome r = run({RANKORA_EXAMPLE_TABLE, option, path("cd.png")});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("SVG"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(".svg"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(filesHere().empty());
}

TEST_F(PlotOptions, AnUnwritablePathChangesNothing) {
    const Outcome r = run({RANKORA_EXAMPLE_TABLE, "--plot", path("cd.svg"), "--plot-means",
                           path("missing/means.svg"), "--output", path("out.xlsx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Cannot write the picture '" + path("missing/means.svg") + "'"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(filesHere().empty()) << "neither the other picture nor the workbook";
}

// Names outside ASCII, in a folder of such a name given with the system's
// separators, and a picture that is there already, which is replaced.
TEST_F(PlotOptions, NonAsciiNamesAndAnExistingFile) {
    const fs::path folder = dir_ / rankora::pathFromUtf8("Mes données");
    fs::create_directories(folder);
    const std::string inFolder = rankora::utf8FromPath(folder / "plot.svg");
    const std::string existing = file("plot été.svg", "an earlier picture");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        const Outcome r =
            run({RANKORA_EXAMPLE_TABLE, "--plot", inFolder, "--plot-means", existing});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string data;
        EXPECT_TRUE(wellFormed(slurp(inFolder), data));
        EXPECT_NE(data.find("Critical-difference diagram"), std::string::npos);
        EXPECT_TRUE(wellFormed(slurp(existing), data));
        EXPECT_NE(data.find("Mean-rank plot"), std::string::npos);
        EXPECT_EQ(filesHere(), (std::vector<std::string>{"Mes données", "plot été.svg"}));
        std::vector<std::string> inside;
        for (const auto& e : fs::directory_iterator(folder))
            inside.push_back(rankora::utf8FromPath(e.path().filename()));
        EXPECT_EQ(inside, std::vector<std::string>{"plot.svg"});
    }
}

#ifndef _WIN32
// A picture is saved as a workbook is: beside its file under a name nobody
// can plant a link at, then renamed over it. A link at the picture's path is
// kept and its target written (made when missing); a device is written
// into, and a full one reported.
TEST_F(PlotOptions, PicturesGoThroughLinksAndNeverThroughAPlantedName) {
    const auto isLink = [](const std::string& p) { return fs::is_symlink(fs::symlink_status(p)); };
    const std::string victim = file("victim", "precious");
    fs::create_symlink(victim, path("p.svg.part"));
    fs::create_directories(dir_ / "elsewhere");
    fs::create_symlink(dir_ / "elsewhere" / "real.svg", path("linked.svg"));  // dangling
    Outcome r =
        run({RANKORA_EXAMPLE_TABLE, "--plot", path("p.svg"), "--plot-means", path("linked.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(victim) == "precious") << "the planted link was written through";
    EXPECT_FALSE(isLink(path("p.svg")));
    std::string data;
    EXPECT_TRUE(wellFormed(slurp(path("p.svg")), data));
    EXPECT_TRUE(isLink(path("linked.svg")));
    EXPECT_TRUE(wellFormed(slurp(dir_ / "elsewhere" / "real.svg"), data));
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"elsewhere", "linked.svg", "p.svg",
                                                     "p.svg.part", "victim"}));

    // Written again through the link: the target is replaced, the link stays.
    r = run({RANKORA_EXAMPLE_TABLE, "--plot", path("linked.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isLink(path("linked.svg")));
    EXPECT_NE(slurp(dir_ / "elsewhere" / "real.svg").find("Critical-difference diagram"),
              std::string::npos);

    fs::create_symlink("/dev/full", path("full.svg"));
    r = run({RANKORA_EXAMPLE_TABLE, "--plot", path("full.svg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(isLink(path("full.svg")));

    fs::create_symlink("loop.svg", path("loop.svg"));
    r = run({RANKORA_EXAMPLE_TABLE, "--plot", path("loop.svg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("symbolic links of '" + path("loop.svg") + "' form a loop"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(isLink(path("loop.svg")));
}
#endif

// --diagram places the critical-difference diagram beside the report, as
// the save dialog's check box does: the picture module beside the tool paints
// it. Without the module (a build without the window, or a copy of the tool
// alone) the run fails before the workbook is touched.
TEST_F(PlotOptions, DiagramBesideTheReportInTheWorkbook) {
    const std::string book = path("book.xlsx");
    const std::vector<std::string> args = {RANKORA_EXAMPLE_TABLE, "--output", book, "--diagram"};
#if RANKORA_CLI_PICTURES
    const Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "nothing of Qt's on standard error";
    rankora::files::ZipReader zip = rankora::files::ZipReader::openFile(book, "book.xlsx");
    const std::string png = zip.read(zip.find("xl/media/image1.png"));
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Ten groups: the report fills A to L, the diagram starts at M1.
    const std::string drawing = zip.read(zip.find("xl/drawings/drawing1.xml"));
    EXPECT_NE(drawing.find("<xdr:col>12</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"),
              std::string::npos)
        << drawing;
    EXPECT_NE(drawing.find("name=\"Critical-difference diagram\""), std::string::npos);
    // The report's own marks, whatever the details adjust, and its caption says so.
    const std::string adjusted = path("adjusted.xlsx");
    const Outcome holm = run({RANKORA_EXAMPLE_TABLE, "--output", adjusted, "--diagram", "--details",
                              "--adjust", "holm"});
    ASSERT_EQ(holm.status, 0) << holm.err;
    rankora::files::ZipReader holmZip =
        rankora::files::ZipReader::openFile(adjusted, "adjusted.xlsx");
    const std::string holmDrawing = holmZip.read(holmZip.find("xl/drawings/drawing1.xml"));
    EXPECT_NE(holmDrawing.find("unadjusted"), std::string::npos) << holmDrawing;
    EXPECT_EQ(holmDrawing.find("Holm"), std::string::npos) << holmDrawing;
    EXPECT_EQ(zip.read(zip.find("xl/media/image1.png")),
              holmZip.read(holmZip.find("xl/media/image1.png")));

    // The tool alone, without its module.
    fs::create_directories(dir_ / "alone");
    const fs::path alone = dir_ / "alone" / fs::path(RANKORA_CLI_PATH).filename();
    fs::copy_file(RANKORA_CLI_PATH, alone);
    const std::string before = slurp(book);
    const Outcome missing = runTool(alone.string(), args);
#else
    const std::string before = slurp(book);
    const Outcome missing = run(args);
#endif
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("picture module"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(slurp(book) == before) << "the workbook changed";

    const Outcome noBook = run({RANKORA_EXAMPLE_TABLE, "--diagram"});
    EXPECT_EQ(noBook.status, 2);
    EXPECT_NE(noBook.err.find("--output"), std::string::npos) << noBook.err;
}

}  // namespace
