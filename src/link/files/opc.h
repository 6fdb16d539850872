#pragma once

#include <string>
#include <string_view>
#include <vector>

// Parts and relationships of an Office Open XML package.
namespace rankora::files {

class ZipReader;

struct Relationship {
    std::string id;
    std::string type;    // the full type URI
    std::string target;  // the part it points to, resolved ("xl/worksheets/sheet1.xml")
    bool external = false;
};

// The part a relationship target names, seen from the part that holds the
// relationship: absolute ("/xl/styles.xml") or relative ("../media/a.png",
// "worksheets/sheet1.xml"), %-escapes decoded. No leading '/'.
std::string resolveTarget(std::string_view sourcePart, std::string_view target);
// The target text that names part from sourcePart (relative when the part
// lies under the source's folder, else absolute).
std::string targetFor(std::string_view sourcePart, std::string_view part);
// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for the package ("").
std::string relsPartName(std::string_view part);
// True when the relationship type ends in "/" + kind ("worksheet", "styles", ...),
// whichever schema version it comes from.
bool relTypeIs(std::string_view type, std::string_view kind);

// The relationships of a part; none when the package has no such rels part.
std::vector<Relationship> readRelationships(ZipReader& package, std::string_view part);
// The main part of the package (the workbook); empty when the package names none.
std::string officeDocumentPart(ZipReader& package);

inline constexpr std::string_view kRelNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace rankora::files
