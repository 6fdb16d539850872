// The backend contract over workbook files. Books are .xlsx files written by
// libxlsxwriter; what a book holds is seen in its file: the cells through a
// fresh reader, formats and pictures in the package's parts as libzip
// unpacks them.

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <regex>

#include "../backend_contract.h"
#include "../xlsxbook.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/files/filesbackend.h"
#include "testutil.h"

namespace rankora::testing {
namespace {

// The value of an attribute in an element's start tag; empty when it has none.
std::string attribute(const std::string& tag, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(tag, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return {};
    std::string v = m[1];
    for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&quot;", "\""},
                                    {"&apos;", "'"},
                                    {"&lt;", "<"},
                                    {"&gt;", ">"},
                                    {"&amp;", "&"}})
        for (std::size_t at; (at = v.find(entity)) != std::string::npos;)
            v.replace(at, std::string_view(entity).size(), c);
    return v;
}

// Every start tag of an element, prefixed or not ("c", "xdr:pic").
std::vector<std::string> tags(const std::string& xml, const std::string& element) {
    std::vector<std::string> out;
    const std::regex re("<(?:[A-Za-z0-9]+:)?" + element + "[\\s/>][^>]*>?");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back(it->str());
    return out;
}

// The part a relationship's target names, seen from the part that holds it.
std::string resolve(const std::string& fromPart, const std::string& target) {
    if (target.starts_with("/")) return target.substr(1);
    std::string folder = fromPart.substr(0, fromPart.rfind('/') + 1);
    std::string rest = target;
    while (rest.starts_with("../")) {
        folder.pop_back();
        folder = folder.substr(0, folder.rfind('/') + 1);
        rest = rest.substr(3);
    }
    return folder + rest;
}

std::string relsOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// The target of the relationship with this id, or of the first of this type.
std::string related(const std::map<std::string, ZipEntry>& parts, const std::string& part,
                    const std::string& id, const std::string& type = {}) {
    const auto rels = parts.find(relsOf(part));
    if (rels == parts.end()) return {};
    for (const std::string& tag : tags(rels->second.data, "Relationship"))
        if ((!id.empty() && attribute(tag, "Id") == id) ||
            (!type.empty() && attribute(tag, "Type").ends_with("/" + type)))
            return resolve(part, attribute(tag, "Target"));
    return {};
}

std::string worksheetPart(const std::map<std::string, ZipEntry>& parts, const std::string& sheet) {
    for (const std::string& tag : tags(parts.at("xl/workbook.xml").data, "sheet"))
        if (attribute(tag, "name") == sheet)
            return related(parts, "xl/workbook.xml", attribute(tag, "r:id"));
    throw std::runtime_error("no sheet " + sheet);
}

class FilesUnderTest final : public BackendUnderTest {
  public:
    ~FilesUnderTest() override {
        for (const std::string& path : readOnly_) ::chmod(path.c_str(), 0644);
    }

    std::shared_ptr<SpreadsheetBackend> backend() override { return files_; }

    std::string makeBook(const std::string& name, const BookContents& contents) override {
        const std::string path = dir_ / name;
        writeXlsxBook(path, contents);
        files_->openFile(path);
        return files_->activeBook();
    }

    DenseValueBlock cells(const std::string& book, const std::string& sheet,
                          const CellRange& range) override {
        FilesBackend fresh;
        fresh.openFile(files_->bookPath(book));
        fresh.activateSheet(sheet);
        return fresh.readRange(range);
    }

    std::string numberFormat(const std::string& book, const std::string& sheet, std::int32_t col,
                             std::int32_t row) override {
        const auto parts = zipEntries(files_->bookPath(book));
        const std::string address = cellAddress(col, row);
        std::string style;
        for (const std::string& tag : tags(parts.at(worksheetPart(parts, sheet)).data, "c"))
            if (attribute(tag, "r") == address) style = attribute(tag, "s");
        if (style.empty()) return "General";
        const std::string& styles = parts.at("xl/styles.xml").data;
        const std::size_t xfs = styles.find("cellXfs");
        const std::vector<std::string> xf = tags(styles.substr(xfs), "xf");
        const std::string id = attribute(xf.at(std::stoul(style)), "numFmtId");
        if (id.empty() || id == "0") return "General";
        for (const std::string& tag : tags(styles, "numFmt"))
            if (attribute(tag, "numFmtId") == id) return attribute(tag, "formatCode");
        return "built-in format " + id;
    }

    double columnWidth(const std::string& book, const std::string& sheet,
                       std::int32_t col) override {
        const auto parts = zipEntries(files_->bookPath(book));
        for (const std::string& tag : tags(parts.at(worksheetPart(parts, sheet)).data, "col"))
            if (std::stoi(attribute(tag, "min")) <= col && col <= std::stoi(attribute(tag, "max")))
                return std::stod(attribute(tag, "width")) - 5.0 / 7.0;  // less the margins
        return 8.43;  // the standard width of a sheet that gives none
    }

    bool wrappedArea(const std::string& book, const std::string& sheet,
                     const CellRange& area) override {
        const auto parts = zipEntries(files_->bookPath(book));
        const std::string& xml = parts.at(worksheetPart(parts, sheet)).data;
        bool merged = false;
        for (const std::string& tag : tags(xml, "mergeCell"))
            merged = merged || attribute(tag, "ref") == rangeText(area);
        if (!merged) return false;
        // The top-left cell's style wraps its text.
        std::string style;
        for (const std::string& tag : tags(xml, "c"))
            if (attribute(tag, "r") == cellAddress(area.firstCol, area.firstRow))
                style = attribute(tag, "s");
        if (style.empty()) return false;
        const std::string& styles = parts.at("xl/styles.xml").data;
        const std::string xfs = styles.substr(styles.find("<cellXfs"));
        const std::regex xf("<xf[\\s>][\\s\\S]*?(?:/>|</xf>)");
        std::vector<std::string> list;
        for (auto it = std::sregex_iterator(xfs.begin(), xfs.end(), xf);
             it != std::sregex_iterator(); ++it)
            list.push_back(it->str());
        const std::string& chosen = list.at(std::stoul(style));
        return chosen.find("wrapText=\"1\"") != std::string::npos;
    }

    std::vector<PictureSeen> pictures(const std::string& book, const std::string& sheet) override {
        const auto parts = zipEntries(files_->bookPath(book));
        const std::string drawing = related(parts, worksheetPart(parts, sheet), {}, "drawing");
        if (drawing.empty()) return {};
        const std::string& xml = parts.at(drawing).data;
        std::vector<PictureSeen> out;
        for (const char* kind : {"oneCellAnchor", "twoCellAnchor", "absoluteAnchor"}) {
            const std::regex anchor("<xdr:" + std::string(kind) + "[\\s>][\\s\\S]*?</xdr:" + kind +
                                    ">");
            for (auto it = std::sregex_iterator(xml.begin(), xml.end(), anchor);
                 it != std::sregex_iterator(); ++it) {
                const std::string a = it->str();
                if (a.find("<xdr:pic>") == std::string::npos) continue;  // a chart, a shape
                PictureSeen p;
                std::smatch m;
                if (std::string(kind) != "absoluteAnchor" &&
                    std::regex_search(a, m,
                                      std::regex("<xdr:from><xdr:col>(\\d+)</xdr:col><xdr:colOff>"
                                                 "(\\d+)</xdr:colOff><xdr:row>(\\d+)</xdr:row>"
                                                 "<xdr:rowOff>(\\d+)</xdr:rowOff>")) &&
                    m[2] == "0" && m[4] == "0") {
                    p.col = std::stoi(m[1]) + 1;
                    p.row = std::stoi(m[3]) + 1;
                    p.movesWithCell = true;
                }
                if (std::regex_search(a, m, std::regex("<xdr:ext cx=\"(\\d+)\" cy=\"(\\d+)\""))) {
                    p.width = std::stod(m[1]) / 9525;  // EMU per pixel at 96 per inch
                    p.height = std::stod(m[2]) / 9525;
                }
                const std::string nv = tags(a, "cNvPr").at(0);
                p.name = attribute(nv, "name");
                p.description = attribute(nv, "descr");
                const std::string image =
                    related(parts, drawing, attribute(tags(a, "blip").at(0), "r:embed"));
                std::tie(p.imageWidth, p.imageHeight) = pngSize(parts.at(image).data);
                out.push_back(p);
            }
        }
        return out;
    }

    std::string refuseWrites(const std::string& book, const std::string& sheet) override {
        (void)sheet;
        const std::string path = files_->bookPath(book);
        ::chmod(path.c_str(), 0444);
        readOnly_.push_back(path);
        return "read-only";
    }

    std::string newBookFile(const std::string& name) override { return dir_ / name; }

    std::string wholeBook(const std::string& book) override {
        return readAll(files_->bookPath(book));
    }

  private:
    ScratchDir dir_;
    std::shared_ptr<FilesBackend> files_ = std::make_shared<FilesBackend>();
    std::vector<std::string> readOnly_;
};

std::unique_ptr<BackendUnderTest> makeFilesUnderTest(std::string&) {
    return std::make_unique<FilesUnderTest>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, BackendContract,
                         ::testing::Values(BackendKind{"files", makeFilesUnderTest}), backendName);

}  // namespace rankora::testing
