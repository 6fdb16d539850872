#include "link/files/xlsxwrite/xmldoc.h"

#include "core/error.h"
#include "link/files/xlsxwrite/ooxml.h"
#include "link/files/xmlutil.h"

namespace rankora::files::xlsxwrite {

namespace {

struct NoEvents : XmlHandler {
    void startElement(std::string_view, const char**) override {}
    void endElement(std::string_view) override {}
    void characters(std::string_view) override {}
};

}  // namespace

void Doc::load(const std::string& bytes, const std::string& partName, const std::string& book) {
    part = partName;
    // pugixml keeps a node for every element: a part nested deeper than
    // any workbook's is refused first, by the reader's rules.
    NoEvents none;
    parseXml(bytes, none, "part '" + partName + "' of '" + book + "'");
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_utf8);
    if (!r)
        throw Error("The workbook '" + book + "' is damaged: its part '" + partName +
                    "' is not well-formed XML (" + r.description() + ")");
}

std::string Doc::save() const {
    StringWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string_view localOf(const pugi::xml_node& n) {
    return localName(n.name());
}

std::string prefixOf(std::string_view q) {
    const std::size_t colon = q.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(q.substr(0, colon + 1));
}

std::string prefixOf(const pugi::xml_node& n) {
    return prefixOf(std::string_view(n.name()));
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localOf(c) == local) return c;
    return {};
}

pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local) return a;
    return {};
}

void setAttr(pugi::xml_node n, const char* name, const std::string& value) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(value.c_str());
}

// The prefix ("r:") under which the element's document binds a namespace,
// declaring it on the root element when it is not bound yet.
std::string namespacePrefix(Doc& d, std::string_view uri, const char* wanted) {
    for (pugi::xml_node n = d.root(); n; n = n.parent())
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (name.substr(0, 6) == "xmlns:" && uri == a.value())
                return std::string(name.substr(6)) + ":";
        }
    std::string p = wanted;
    for (int i = 1; d.root().attribute(("xmlns:" + p).c_str()); ++i) p = wanted + std::to_string(i);
    d.root().append_attribute(("xmlns:" + p).c_str()).set_value(std::string(uri).c_str());
    d.dirty = true;
    return p + ":";
}

// The namespace URI of an element's own name.
std::string elementNamespace(const pugi::xml_node& n) {
    const std::string prefix = prefixOf(n);
    const std::string decl =
        prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    for (pugi::xml_node p = n; p; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(decl.c_str())) return a.value();
    return kMainNs;
}

}  // namespace rankora::files::xlsxwrite
