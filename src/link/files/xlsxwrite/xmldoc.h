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

// Everything of a part is kept (declaration, comments, processing
// instructions, white space), so a part written back differs only where it
// was edited.
inline constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                        pugi::parse_comments | pugi::parse_pi |
                                        pugi::parse_ws_pcdata;

// What pugixml writes, gathered in a string.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

// A part as a document: its name, and whether an edit needs it written back.
struct Doc {
    pugi::xml_document doc;
    std::string part;
    bool dirty = false;

    // Throws, naming the part of the book, for a part that is not
    // well-formed or that nests deeper than the reader takes.
    void load(const std::string& bytes, const std::string& partName, const std::string& book);
    // The document as bytes, without a declaration of pugixml's own.
    std::string save() const;
    pugi::xml_node root() const { return doc.document_element(); }
};

// An element's name without its prefix, and its prefix with the colon ("x:",
// or empty); the first child element and the attribute of a local name.
std::string_view localOf(const pugi::xml_node& n);
std::string prefixOf(std::string_view q);
std::string prefixOf(const pugi::xml_node& n);
pugi::xml_node child(const pugi::xml_node& parent, std::string_view local);
pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local);
// Sets the attribute, adding it when the element has none of that name.
void setAttr(pugi::xml_node n, const char* name, const std::string& value);

// The prefix ("r:") under which the element's document binds a namespace,
// declaring it on the root element when it is not bound yet.
std::string namespacePrefix(Doc& d, std::string_view uri, const char* wanted);

// The namespace URI of an element's own name.
std::string elementNamespace(const pugi::xml_node& n);

}  // namespace rankora::files::xlsxwrite
