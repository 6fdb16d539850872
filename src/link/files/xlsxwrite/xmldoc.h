#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// The parts the writer edits as documents (workbook, relationships, content
// types, styles, drawings), held by pugixml, and the node helpers that find
// elements and attributes by local name, whatever prefix a part gives them.
// Internal to the writer: only its .cpp files include it.
namespace rankora::files::xlsxwrite {

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

struct Doc {
    pugi::xml_document doc;
    std::string part;
    bool dirty = false;

    void load(const std::string& bytes, const std::string& partName, const std::string& book);
    std::string save() const;
    pugi::xml_node root() const { return doc.document_element(); }
};

std::string_view localOf(const pugi::xml_node& n);
std::string prefixOf(std::string_view q);
std::string prefixOf(const pugi::xml_node& n);
pugi::xml_node child(const pugi::xml_node& parent, std::string_view local);
pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local);
void setAttr(pugi::xml_node n, const char* name, const std::string& value);

// The prefix ("r:") under which the element's document binds a namespace,
// declaring it on the root element when it is not bound yet.
std::string namespacePrefix(Doc& d, std::string_view uri, const char* wanted);

// The namespace URI of an element's own name.
std::string elementNamespace(const pugi::xml_node& n);

}  // namespace rankora::files::xlsxwrite
