// Writes a block of cells into an .xlsx package. The package is rebuilt with
// every entry that does not change copied as it is (its compressed bytes
// untouched); the sheet written is rewritten as a stream, keeping every byte
// outside the rows it touches; workbook, relationships, content types and
// styles are edited as documents and written back raw.

#include "link/files/xlsxwrite.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/error.h"
#include "link/files/limits.h"
#include "link/files/opc.h"
#include "link/files/xlsxwrite/cells.h"
#include "link/files/xlsxwrite/encoding.h"
#include "link/files/xlsxwrite/ooxml.h"
#include "link/files/xlsxwrite/picture.h"
#include "link/files/xlsxwrite/sheetrewrite.h"
#include "link/files/xlsxwrite/styles.h"
#include "link/files/xlsxwrite/xmldoc.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

namespace rankora::files::xlsxwrite {

namespace {

struct Package {
    ZipReader& zip;
    std::string book;
    std::map<std::string, std::string> replaced;  // entry name → new bytes
    std::set<std::string> removed;
    std::vector<std::pair<std::string, std::string>> added;

    std::string read(const std::string& part) {
        const std::int64_t i = zip.find(part);
        if (i < 0)
            throw Error("The workbook '" + book + "' is damaged: its part '" + part +
                        "' is missing");
        return utf8Part(zip.read(i), "part '" + zip.entryName(i) + "' of '" + book + "'");
    }
    // The entry's own spelling of a part name.
    std::string entryName(const std::string& part) const {
        const std::int64_t i = zip.find(part);
        return i < 0 ? part : zip.entryName(i);
    }
    bool has(const std::string& part) const { return zip.find(part) >= 0; }
    bool adds(const std::string& part) const {
        return std::any_of(added.begin(), added.end(),
                           [&](const auto& entry) { return sameName(entry.first, part); });
    }
};

// A relationships part being added to: the package's own, or a new one.
class Relationships {
  public:
    Relationships(Package& pkg, const std::string& part) {
        if (pkg.has(part)) {
            doc_.load(pkg.read(part), pkg.entryName(part), pkg.book);
        } else {
            doc_.load(
                std::string(kXmlDecl) + "<Relationships xmlns=\"" + kRelsNs + "\"></Relationships>",
                part, pkg.book);
        }
        for (pugi::xml_node n = doc_.root().first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element) ids_.insert(n.attribute("Id").value());
    }
    // A new relationship; returns its id.
    std::string add(const std::string& type, const std::string& target) {
        std::string id;
        for (int i = 1; !ids_.insert(id = "rId" + std::to_string(i)).second; ++i) {
        }
        pugi::xml_node root = doc_.root();
        pugi::xml_node r = root.append_child((prefixOf(root) + "Relationship").c_str());
        r.append_attribute("Id").set_value(id.c_str());
        r.append_attribute("Type").set_value(type.c_str());
        r.append_attribute("Target").set_value(target.c_str());
        return id;
    }
    // Takes a relationship away; returns the target it named (empty when
    // there was none of that id).
    std::string remove(const std::string& id) {
        for (pugi::xml_node n = doc_.root().first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || id != n.attribute("Id").value()) continue;
            std::string target = n.attribute("Target").value();
            doc_.root().remove_child(n);
            return target;
        }
        return {};
    }
    void store(Package& pkg) {
        std::string bytes = doc_.save();
        if (pkg.has(doc_.part))
            pkg.replaced[pkg.entryName(doc_.part)] = std::move(bytes);
        else
            pkg.added.emplace_back(doc_.part, std::move(bytes));
    }

  private:
    Doc doc_;
    std::set<std::string> ids_;
};

struct TableInfo {
    std::string name;
    CellRange ref;
};

class TableHandler : public XmlHandler {
  public:
    TableInfo info;
    bool found = false;
    void startElement(std::string_view qname, const char** attrs) override {
        if (found || localName(qname) != "table") return;
        found = true;
        const char* n = attribute(attrs, "displayName");
        if (!n) n = attribute(attrs, "name");
        info.name = n ? n : "?";
        if (const char* r = attribute(attrs, "ref")) parseRangeRef(r, info.ref);
    }
    void endElement(std::string_view) override {}
    void characters(std::string_view) override {}
};

// One update of a package, as a sequence of steps over this state: load the
// parts, make sure of the styles, find the target sheet, check the size,
// rewrite the target sheet, append the new sheets, drop the calculation
// chain, ask for recalculation, serialise the edited documents, rebuild the
// zip.
class PackageUpdate {
  public:
    PackageUpdate(ZipReader& zip, const SheetWrite& w)
        : zip_(zip), w_(w), pkg_{zip, zip.displayName(), {}, {}, {}} {}

    std::string run() {
        loadParts();
        ensureStyles();
        findTargetSheet();
        checkSize();
        if (!targetIsNew_) rewriteTargetSheet();
        appendNewSheets();
        if (w_.picture != nullptr) placePicture();
        if (formulaRemoved_) dropCalculationChain();
        if (formulaRemoved_ || (!targetIsNew_ && w_.bookHasFormulas)) requestRecalculation();
        serialiseDocuments();
        return rebuildZip();
    }

  private:
    // The workbook, its relationships and the content types, as documents.
    void loadParts() {
        wbPart_ = officeDocumentPart(zip_);
        if (wbPart_.empty() || !pkg_.has(wbPart_)) wbPart_ = "xl/workbook.xml";
        wbPart_ = pkg_.entryName(wbPart_);
        const std::string relsPart = relsPartName(wbPart_);
        types_.load(pkg_.read("[Content_Types].xml"), pkg_.entryName("[Content_Types].xml"),
                    pkg_.book);
        workbook_.load(pkg_.read(wbPart_), wbPart_, pkg_.book);
        if (pkg_.has(relsPart)) {
            rels_.load(pkg_.read(relsPart), pkg_.entryName(relsPart), pkg_.book);
        } else {
            rels_.load(std::string(kXmlDecl) +
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                           "relationships\"></Relationships>",
                       relsPart, pkg_.book);
            rels_.dirty = true;
        }
        relList_ = readRelationships(zip_, wbPart_);
        // Relationship ids in use, and the worksheet type this package spells.
        for (const Relationship& r : relList_) {
            ids_.insert(r.id);
            if (relTypeIs(r.type, "worksheet")) worksheetType_ = r.type;
        }
    }

    // Styles: the package's own, or a new part when it has none.
    void ensureStyles() {
        if (const auto it = std::find_if(
                relList_.begin(), relList_.end(),
                [](const Relationship& r) { return !r.external && relTypeIs(r.type, "styles"); });
            it != relList_.end() && pkg_.has(it->target)) {
            styles_.load(pkg_.read(it->target), pkg_.entryName(it->target), pkg_.book);
        } else {
            const std::string folder = wbPart_.substr(0, wbPart_.rfind('/') + 1);
            std::string part = folder + "styles.xml";
            for (int i = 2; pkg_.has(part); ++i)
                part = folder + "styles" + std::to_string(i) + ".xml";
            styles_.load(
                std::string(kXmlDecl) + "<styleSheet xmlns=\"" +
                    elementNamespace(workbook_.root()) +
                    "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                    "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                    "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
                    "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                    "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
                    "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf "
                    "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                    "</cellXfs></styleSheet>",
                part, pkg_.book);
            styles_.dirty = true;
            addRelationship(newRelId(), kStylesType, part);
            addOverride(part, kStylesContentType);
            pkg_.added.emplace_back(part, std::string());  // filled in when serialised
        }
        styleMap_.emplace(styles_, w_.formatCode);
    }

    // The workbook's sheets: the target among them, or among the new ones.
    void findTargetSheet() {
        sheetsNode_ = child(workbook_.root(), "sheets");
        if (!sheetsNode_)
            throw Error("The workbook '" + pkg_.book + "' is damaged: it lists no sheets");
        if (!w_.newSheets.empty()) relPrefix_ = namespacePrefix(workbook_, kRelNamespace, "r");
        std::size_t sheets = 0;
        for (pugi::xml_node s = sheetsNode_.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || localOf(s) != "sheet") continue;
            ++sheets;
            maxSheetId_ = std::max(maxSheetId_, toIndex(s.attribute("sheetId").value()));
            if (!sameName(s.attribute("name").value(), w_.sheet)) continue;
            const std::string id = attr(s, "id").value();
            for (const Relationship& r : relList_)
                if (r.id == id && relTypeIs(r.type, "worksheet")) targetPart_ = r.target;
            if (targetPart_.empty())
                throw Error("The sheet '" + w_.sheet + "' of '" + pkg_.book +
                            "' is not a worksheet");
        }
        // The reader takes no more sheets than this; nothing is written that
        // it would refuse.
        if (sheets + w_.newSheets.size() > kMaxSheets)
            throw Error("With the new sheet, '" + pkg_.book + "' would have " +
                        std::to_string(sheets + w_.newSheets.size()) + " sheets, more than the " +
                        std::to_string(kMaxSheets) +
                        " this program reads from one workbook; nothing was written");
        targetIsNew_ = std::any_of(w_.newSheets.begin(), w_.newSheets.end(),
                                   [&](const std::string& n) { return sameName(n, w_.sheet); });
        if (targetPart_.empty() && !targetIsNew_)
            throw Error("The workbook '" + pkg_.book + "' has no sheet named '" + w_.sheet + "'");
        if (!targetIsNew_) targetPart_ = pkg_.entryName(targetPart_);
    }

    // What the reader takes from one package bounds the sheet written: an
    // estimate refuses an oversized block before any XML of it is made.
    void checkSize() {
        const std::uint64_t limit = PackageLimits{}.maxTotalBytes;
        std::uint64_t others = 0;
        for (std::int64_t i = 0; i < zip_.entryCount(); ++i)
            if (targetIsNew_ || zip_.entryName(i) != targetPart_) others += zip_.entrySize(i);
        budget_ = {limit > others ? limit - others : 0, limit,
                   "the sheet '" + w_.sheet + "' of '" + pkg_.book + "'"};
        least_ = leastBlockSize(*w_.values, budget_.bytes);
        if (least_.cells > kMaxCellsPerBook)
            throw Error("Writing " + rangeRef(w_.range) + " would put more than " +
                        std::to_string(kMaxCellsPerBook) + " cells into '" + pkg_.book +
                        "', more than this program reads from one workbook; nothing was written");
        const std::uint64_t oldPart = targetIsNew_ ? 0 : zip_.entrySize(zip_.find(targetPart_));
        if (least_.bytes + oldPart > budget_.bytes)
            budget_.refuse(rangeRef(w_.range), least_.bytes + oldPart + others);
    }

    // The block written over an existing sheet, which it must not cut.
    void rewriteTargetSheet() {
        // Tables of the sheet, which a block must not overlap.
        std::map<std::string, std::pair<std::string, CellRange>> tables;
        for (const Relationship& r : readRelationships(zip_, targetPart_)) {
            if (r.external || !relTypeIs(r.type, "table") || !pkg_.has(r.target)) continue;
            TableHandler th;
            parseXml(pkg_.read(r.target), th, "part '" + r.target + "' of '" + pkg_.book + "'");
            tables[r.id] = {th.info.name, th.info.ref};
        }
        const bool kept = w_.targetXml != nullptr && !w_.targetXml->empty() &&
                          sameName(w_.targetPart, targetPart_);
        SheetRewrite sr = rewriteSheet(
            kept ? utf8Part(std::exchange(*w_.targetXml, {}),
                            "part '" + pkg_.entryName(targetPart_) + "' of '" + pkg_.book + "'")
                 : pkg_.read(targetPart_),
            "part '" + targetPart_ + "' of '" + pkg_.book + "'", w_.range, *w_.values, *styleMap_,
            tables, budget_, least_.bytes, w_.look);
        formulaRemoved_ = sr.formulaRemoved;
        pkg_.replaced[targetPart_] = std::move(sr.xml);
        sheetRewrite_ = std::move(sr);
        sheetRewrite_.xml.clear();
    }

    // New sheets, after the last sheet; the target among them gets the block.
    void appendNewSheets() {
        const std::string ns = elementNamespace(workbook_.root());
        const std::string folder = wbPart_.substr(0, wbPart_.rfind('/') + 1);
        int sheetNumber = 1;
        for (const std::string& name : w_.newSheets) {
            std::string part;
            do {
                part = folder + "worksheets/sheet" + std::to_string(sheetNumber++) + ".xml";
            } while (pkg_.has(part) || pkg_.has(relsPartName(part)));
            const std::string id = newRelId();
            pugi::xml_node s = sheetsNode_.append_child((prefixOf(sheetsNode_) + "sheet").c_str());
            s.append_attribute("name").set_value(name.c_str());
            s.append_attribute("sheetId").set_value(std::to_string(++maxSheetId_).c_str());
            s.append_attribute((relPrefix_ + "id").c_str()).set_value(id.c_str());
            workbook_.dirty = true;
            addRelationship(id, worksheetType_, part);
            addOverride(part, kWorksheetContentType);
            const bool target = sameName(name, w_.sheet);
            BlockCells cells{w_.range, *w_.values, *styleMap_, "", &budget_, w_.look};
            // The new sheet's relationships hold only its drawing, as rId1.
            const bool drawing = target && w_.picture != nullptr;
            pkg_.added.emplace_back(
                part, newSheetXml(ns, target ? &cells : nullptr, drawing ? "rId1" : ""));
            if (target) targetPart_ = part;
        }
    }

    // The picture on the target sheet: a new image part, named by a new
    // anchor in the sheet's drawing (a new drawing part when it has none).
    void placePicture() {
        const SheetPicture& picture = *w_.picture;
        if (picture.png.rfind("\x89PNG\r\n\x1a\n", 0) != 0)
            throw Error("The picture to place beside the block is not a PNG image");
        if (picture.col < 1 || picture.col > kMaxSheetColumns || picture.row < 1 ||
            picture.row > kMaxSheetRows)
            throw Error("The picture's cell lies beyond the last cell of the sheet");
        const std::string media = freePart("xl/media/image", ".png");
        pkg_.added.emplace_back(media, picture.png);
        ensureDefault("png", "image/png");

        if (!targetIsNew_ && sheetRewrite_.hasDrawing) {
            std::string part;
            for (const Relationship& r : readRelationships(zip_, targetPart_))
                if (r.id == sheetRewrite_.drawingRelId && !r.external) part = r.target;
            if (part.empty() || !pkg_.has(part))
                throw Error("The workbook '" + pkg_.book +
                            "' is damaged: the drawing of its sheet '" + w_.sheet + "' is missing");
            part = pkg_.entryName(part);
            Doc drawing;
            drawing.load(pkg_.read(part), part, pkg_.book);
            if (localOf(drawing.root()) != "wsDr")
                throw Error("The workbook '" + pkg_.book + "' is damaged: its part '" + part +
                            "' is not a drawing");
            Relationships rels(pkg_, relsPartName(part));
            replaceEarlierPicture(drawing, rels, part);
            const std::string image = rels.add(kImageType, relativeTarget(part, media));
            std::uint32_t shapeId = 1;
            for (const pugi::xpath_node& n : drawing.root().select_nodes(".//*")) {
                const pugi::xml_node e = n.node();
                if (localOf(e) == "cNvPr")
                    shapeId = std::max(shapeId, toIndex(attr(e, "id").value()) + 1);
            }
            const std::string anchor = pictureAnchorXml(picture, shapeId, image, true);
            if (!drawing.root().append_buffer(anchor.data(), anchor.size(), kParseFlags,
                                              pugi::encoding_utf8))
                throw Error("The picture could not be added to the drawing '" + part + "'");
            pkg_.replaced[part] = drawing.save();
            rels.store(pkg_);
            return;
        }

        const std::string part = freePart("xl/drawings/drawing", ".xml");
        Relationships drawingRels(pkg_, relsPartName(part));
        const std::string image = drawingRels.add(kImageType, relativeTarget(part, media));
        pkg_.added.emplace_back(part, newDrawingXml(picture, image));
        drawingRels.store(pkg_);
        addOverride(part, kDrawingContentType);

        Relationships sheetRels(pkg_, relsPartName(targetPart_));
        const std::string id = sheetRels.add(kDrawingType, relativeTarget(targetPart_, part));
        sheetRels.store(pkg_);
        if (targetIsNew_) {
            if (id != "rId1") throw Error("The new sheet's drawing lost its relationship");
            return;
        }
        // The drawing element goes where the schema wants it in the sheet.
        std::string element = '<' + sheetRewrite_.prefix + "drawing ";
        if (!sheetRewrite_.relPrefix.empty()) {
            element += sheetRewrite_.relPrefix + "id=\"" + id + "\"/>";
        } else {
            const std::string r = sheetRewrite_.prefix == "r:" ? "rel" : "r";
            element += "xmlns:" + r + "=\"" + std::string(kRelNamespace) + "\" " + r + ":id=\"" +
                       id + "\"/>";
        }
        if (!sheetRewrite_.drawingGoesAt)
            throw Error("The part '" + targetPart_ + "' of '" + pkg_.book +
                        "' is damaged: it does not end after its sheetData");
        pkg_.replaced[targetPart_].insert(*sheetRewrite_.drawingGoesAt, element);
    }

    // A picture of ours saved before at the same cell under the same name
    // (the report written again over its rectangle) is replaced, not
    // covered: its anchor goes, and its image with it where nothing else
    // shows that image. So does one at the column replacesCol of the same
    // row (the diagram beside an earlier report of another width).
    void replaceEarlierPicture(Doc& drawing, Relationships& rels, const std::string& drawingPart) {
        const SheetPicture& picture = *w_.picture;
        const auto number = [](const pugi::xml_node& from, std::string_view name) {
            return child(from, name).text().as_llong(-1);
        };
        std::vector<std::string> images;
        for (pugi::xml_node anchor = drawing.root().first_child(); anchor;) {
            const pugi::xml_node next = anchor.next_sibling();
            const pugi::xml_node from = child(anchor, "from");
            const pugi::xml_node pic = child(anchor, "pic");
            const pugi::xml_node props = child(child(pic, "nvPicPr"), "cNvPr");
            if (anchor.type() == pugi::node_element && from && props &&
                (number(from, "col") == picture.col - 1 ||
                 (picture.replacesCol > 0 && number(from, "col") == picture.replacesCol - 1)) &&
                number(from, "row") == picture.row - 1 &&
                picture.name == props.attribute("name").value()) {
                images.emplace_back(attr(child(child(pic, "blipFill"), "blip"), "embed").value());
                drawing.root().remove_child(anchor);
            }
            anchor = next;
        }
        for (const std::string& id : images) {
            if (id.empty()) continue;
            bool stillShown = false;
            for (const pugi::xpath_node& n : drawing.root().select_nodes(".//*"))
                if (localOf(n.node()) == "blip" && id == attr(n.node(), "embed").value())
                    stillShown = true;
            if (stillShown) continue;
            const std::string target = rels.remove(id);
            if (target.empty()) continue;
            const std::string image = resolveTarget(drawingPart, target);
            if (pkg_.has(image) && !namedElsewhere(image, relsPartName(drawingPart)))
                pkg_.removed.insert(pkg_.entryName(image));
        }
    }

    // Whether a relationship of a part other than the one given names this part.
    bool namedElsewhere(const std::string& part, const std::string& exceptRels) {
        for (std::int64_t i = 0; i < zip_.entryCount(); ++i) {
            const std::string name = zip_.entryName(i);
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".rels") != 0 ||
                sameName(name, exceptRels))
                continue;
            // "a/_rels/b.xml.rels" holds the relationships of "a/b.xml".
            const std::size_t folder = name.rfind("_rels/");
            if (folder == std::string::npos) continue;
            const std::string source =
                name.substr(0, folder) + name.substr(folder + 6, name.size() - folder - 11);
            for (const Relationship& r : readRelationships(zip_, source))
                if (!r.external && sameName(r.target, part)) return true;
        }
        return false;
    }

    // A part name not in the package yet: stem + number + extension.
    std::string freePart(const std::string& stem, const char* extension) const {
        for (int i = 1;; ++i) {
            std::string part = stem + std::to_string(i) + extension;
            if (!pkg_.has(part) && !pkg_.adds(part) && !pkg_.has(relsPartName(part))) return part;
        }
    }

    // The content type of an extension, unless the package gives one.
    void ensureDefault(const char* extension, const char* contentType) {
        pugi::xml_node root = types_.root();
        pugi::xml_node lastDefault;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || localOf(n) != "Default") continue;
            if (sameName(n.attribute("Extension").value(), extension)) return;
            lastDefault = n;
        }
        const std::string name = prefixOf(root) + "Default";
        pugi::xml_node d = lastDefault ? root.insert_child_after(name.c_str(), lastDefault)
                                       : root.prepend_child(name.c_str());
        d.append_attribute("Extension").set_value(extension);
        d.append_attribute("ContentType").set_value(contentType);
        types_.dirty = true;
    }

    // A formula overwritten takes the calculation chain with it.
    void dropCalculationChain() {
        for (const Relationship& r : relList_) {
            if (r.external || !relTypeIs(r.type, "calcChain")) continue;
            for (pugi::xml_node n = rels_.root().first_child(); n;) {
                const pugi::xml_node next = n.next_sibling();
                if (n.type() == pugi::node_element && r.id == n.attribute("Id").value()) {
                    rels_.root().remove_child(n);
                    rels_.dirty = true;
                }
                n = next;
            }
            if (pkg_.has(r.target)) pkg_.removed.insert(pkg_.entryName(r.target));
            for (pugi::xml_node n = types_.root().first_child(); n;) {
                const pugi::xml_node next = n.next_sibling();
                if (n.type() == pugi::node_element && localOf(n) == "Override" &&
                    sameName(resolveTarget("", n.attribute("PartName").value()), r.target)) {
                    types_.root().remove_child(n);
                    types_.dirty = true;
                }
                n = next;
            }
        }
    }

    // Formulas elsewhere may read the cells written, so the spreadsheet
    // recalculates everything when it opens the file.
    void requestRecalculation() {
        pugi::xml_node calcPr = child(workbook_.root(), "calcPr");
        if (!calcPr) {
            // calcPr follows these in the workbook's sequence.
            pugi::xml_node after;
            for (const char* n :
                 {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                  "sheets", "functionGroups", "externalReferences", "definedNames"})
                if (pugi::xml_node c = child(workbook_.root(), n)) after = c;
            calcPr = workbook_.root().insert_child_after(
                (prefixOf(workbook_.root()) + "calcPr").c_str(), after);
        }
        if (std::string_view(calcPr.attribute("fullCalcOnLoad").value()) != "1") {
            setAttr(calcPr, "fullCalcOnLoad", "1");
            workbook_.dirty = true;
        }
    }

    // The edited documents back to bytes. Styles are final only now that
    // every cell has asked for its format.
    void serialiseDocuments() {
        for (Doc* d : {&types_, &workbook_, &rels_, &styles_}) {
            if (!d->dirty) continue;
            std::string bytes = d->save();
            const auto added =
                std::find_if(pkg_.added.begin(), pkg_.added.end(),
                             [&](const auto& entry) { return entry.first == d->part; });
            if (added != pkg_.added.end())
                added->second = std::move(bytes);
            else if (pkg_.has(d->part))
                pkg_.replaced[pkg_.entryName(d->part)] = std::move(bytes);
            else
                pkg_.added.emplace_back(d->part, std::move(bytes));
        }
    }

    // Every entry in its place: copied as it was, replaced, or left out;
    // the new parts at the end.
    std::string rebuildZip() {
        ZipWriter out;
        for (std::int64_t i = 0; i < zip_.entryCount(); ++i) {
            const std::string name = zip_.entryName(i);
            if (pkg_.removed.count(name)) continue;
            if (const auto it = pkg_.replaced.find(name); it != pkg_.replaced.end())
                out.add(name, std::move(it->second));
            else
                out.copyRaw(zip_, i);
        }
        for (auto& [name, data] : pkg_.added) out.add(name, std::move(data));
        return out.finish();
    }

    std::string newRelId() {
        for (int i = 1;; ++i) {
            std::string id = "rId" + std::to_string(i);
            if (ids_.insert(id).second) return id;
        }
    }
    void addRelationship(const std::string& id, const std::string& type, const std::string& part) {
        pugi::xml_node root = rels_.root();
        pugi::xml_node r = root.append_child((prefixOf(root) + "Relationship").c_str());
        r.append_attribute("Id").set_value(id.c_str());
        r.append_attribute("Type").set_value(type.c_str());
        r.append_attribute("Target").set_value(targetFor(wbPart_, part).c_str());
        rels_.dirty = true;
    }
    void addOverride(const std::string& part, const char* contentType) {
        pugi::xml_node root = types_.root();
        pugi::xml_node o = root.append_child((prefixOf(root) + "Override").c_str());
        o.append_attribute("PartName").set_value(("/" + part).c_str());
        o.append_attribute("ContentType").set_value(contentType);
        types_.dirty = true;
    }

    ZipReader& zip_;
    const SheetWrite& w_;
    Package pkg_;
    std::string wbPart_;
    Doc types_, workbook_, rels_, styles_;
    std::vector<Relationship> relList_;
    std::set<std::string> ids_;  // relationship ids in use
    std::string worksheetType_ = kWorksheetType;
    std::optional<Styles> styleMap_;  // over styles_, once it is loaded
    pugi::xml_node sheetsNode_;
    std::string relPrefix_;  // the prefix of the relationships namespace, for new sheets
    std::uint32_t maxSheetId_ = 0;
    std::string targetPart_;
    bool targetIsNew_ = false;
    SheetRewrite sheetRewrite_;  // what the rewrite of an existing target sheet found
    PartBudget budget_;
    BlockSize least_;
    bool formulaRemoved_ = false;
};

}  // namespace
}  // namespace rankora::files::xlsxwrite

namespace rankora::files {

std::string updateXlsx(ZipReader& zip, const SheetWrite& w) {
    return xlsxwrite::PackageUpdate(zip, w).run();
}

}  // namespace rankora::files
