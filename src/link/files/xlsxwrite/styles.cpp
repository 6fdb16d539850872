#include "link/files/xlsxwrite/styles.h"

#include <algorithm>

#include "link/files/xlsxwrite/ooxml.h"

namespace rankora::files::xlsxwrite {

std::uint32_t Styles::formatted(std::uint32_t xf) {
    if (const auto it = cache_.find(xf); it != cache_.end()) return it->second;
    const std::uint32_t index = formatted(xf, base_, false);
    cache_[xf] = index;
    return index;
}

std::uint32_t Styles::formatted(std::uint32_t xf, const std::string& code, bool wrap) {
    const auto key = std::make_tuple(xf, code, wrap);
    if (const auto it = otherCache_.find(key); it != otherCache_.end()) return it->second;
    prepare();
    const std::uint32_t id = numFmtId(code);
    std::vector<pugi::xml_node> xfs = list();
    pugi::xml_node source = xf < xfs.size() ? xfs[xf] : (xfs.empty() ? pugi::xml_node() : xfs[0]);
    pugi::xml_document scratch;
    pugi::xml_node cand =
        source ? scratch.append_copy(source) : scratch.append_child((prefix_ + "xf").c_str());
    for (const char* a : {"fontId", "fillId", "borderId", "xfId"})
        if (!cand.attribute(a)) cand.append_attribute(a).set_value("0");
    setAttr(cand, "numFmtId", std::to_string(id));
    setAttr(cand, "applyNumberFormat", "1");
    if (wrap) {
        pugi::xml_node alignment = child(cand, "alignment");
        if (!alignment) alignment = cand.prepend_child((prefix_ + "alignment").c_str());
        setAttr(alignment, "wrapText", "1");
        setAttr(alignment, "vertical", "top");
        setAttr(cand, "applyAlignment", "1");
    }
    const std::string wanted = signature(cand);
    std::uint32_t index = 0;
    bool found = false;
    for (std::size_t i = 0; i < xfs.size() && !found; ++i)
        if (signature(xfs[i]) == wanted) {
            index = static_cast<std::uint32_t>(i);
            found = true;
        }
    if (!found) {
        cellXfs_.append_copy(cand);
        index = static_cast<std::uint32_t>(xfs.size());
        setAttr(cellXfs_, "count", std::to_string(xfs.size() + 1));
        doc_.dirty = true;
    }
    otherCache_[key] = index;
    return index;
}

std::string Styles::signature(const pugi::xml_node& n) {
    std::map<std::string, std::string> attrs;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        attrs[a.name()] = a.value();
    std::string s;
    for (const auto& [k, v] : attrs) s += k + "=" + v + ";";
    StringWriter w;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        c.print(w, "", pugi::format_raw);
    return s + w.out;
}

std::vector<pugi::xml_node> Styles::list() const {
    std::vector<pugi::xml_node> v;
    for (pugi::xml_node c = cellXfs_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localOf(c) == "xf") v.push_back(c);
    return v;
}

std::uint32_t Styles::numFmtId(const std::string& code) {
    if (const auto it = numFmtIds_.find(code); it != numFmtIds_.end()) return it->second;
    std::uint32_t id = 0;
    std::size_t count = 0;
    for (pugi::xml_node f = numFmts_.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element || localOf(f) != "numFmt") continue;
        ++count;
        if (id == 0 && code == f.attribute("formatCode").value())
            id = toIndex(f.attribute("numFmtId").value());
    }
    if (id == 0) {
        id = ++maxNumFmtId_;
        pugi::xml_node f = numFmts_.append_child((prefix_ + "numFmt").c_str());
        f.append_attribute("numFmtId").set_value(std::to_string(id).c_str());
        f.append_attribute("formatCode").set_value(code.c_str());
        setAttr(numFmts_, "count", std::to_string(count + 1));
        doc_.dirty = true;
    }
    numFmtIds_[code] = id;
    return id;
}

void Styles::prepare() {
    if (prepared_) return;
    prepared_ = true;
    pugi::xml_node sheet = doc_.root();
    prefix_ = prefixOf(sheet);
    // numFmts must stay the first child of the style sheet.
    numFmts_ = child(sheet, "numFmts");
    if (!numFmts_) {
        numFmts_ = sheet.prepend_child((prefix_ + "numFmts").c_str());
        numFmts_.append_attribute("count").set_value("0");
        doc_.dirty = true;
    }
    for (pugi::xml_node f = numFmts_.first_child(); f; f = f.next_sibling())
        if (f.type() == pugi::node_element && localOf(f) == "numFmt")
            maxNumFmtId_ = std::max(maxNumFmtId_, toIndex(f.attribute("numFmtId").value()));
    cellXfs_ = child(sheet, "cellXfs");
    if (!cellXfs_) {
        pugi::xml_node after = numFmts_;
        for (const char* n : {"fonts", "fills", "borders", "cellStyleXfs"})
            if (pugi::xml_node c = child(sheet, n)) after = c;
        cellXfs_ = sheet.insert_child_after((prefix_ + "cellXfs").c_str(), after);
        cellXfs_.append_attribute("count").set_value("1");
        pugi::xml_node xf = cellXfs_.append_child((prefix_ + "xf").c_str());
        for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
            xf.append_attribute(a).set_value("0");
        doc_.dirty = true;
    }
}

}  // namespace rankora::files::xlsxwrite
