// The package of a new, empty workbook.

#include "link/files/xlsxwrite.h"

#include "link/files/opc.h"
#include "link/files/xlsxwrite/cells.h"
#include "link/files/xlsxwrite/ooxml.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

namespace rankora::files {

using namespace xlsxwrite;

std::string emptyXlsx(const std::vector<std::string>& sheetNames, std::size_t active) {
    ZipWriter z;
    std::string types =
        std::string(kXmlDecl) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"" +
        std::string(kStylesContentType) +
        "\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
    std::string wbRels =
        std::string(kXmlDecl) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string sheets;
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
                 kWorksheetContentType + "\"/>";
        wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kWorksheetType +
                  "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        sheets += "<sheet name=\"";
        appendEscaped(sheets, sheetNames[i], false);
        sheets += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    types += "</Types>";
    wbRels += "<Relationship Id=\"rId" + std::to_string(sheetNames.size() + 1) + "\" Type=\"" +
              kStylesType + "\" Target=\"styles.xml\"/></Relationships>";
    z.add("[Content_Types].xml", std::move(types));
    z.add(
        "_rels/.rels",
        std::string(kXmlDecl) +
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
            "core-properties\" Target=\"docProps/core.xml\"/>"
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "extended-properties\" Target=\"docProps/app.xml\"/>"
            "</Relationships>");
    z.add("docProps/app.xml",
          std::string(kXmlDecl) +
              "<Properties "
              "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
              "<Application>Rankora</Application></Properties>");
    z.add(
        "docProps/core.xml",
        std::string(kXmlDecl) +
            "<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Rankora</dc:creator></"
            "cp:coreProperties>");
    z.add("xl/workbook.xml", std::string(kXmlDecl) + "<workbook xmlns=\"" + kMainNs +
                                 "\" xmlns:r=\"" + std::string(kRelNamespace) +
                                 "\"><bookViews><workbookView activeTab=\"" +
                                 std::to_string(active) + "\"/></bookViews><sheets>" + sheets +
                                 "</sheets><calcPr calcId=\"191029\"/></workbook>");
    z.add("xl/_rels/workbook.xml.rels", std::move(wbRels));
    z.add(
        "xl/styles.xml",
        std::string(kXmlDecl) + "<styleSheet xmlns=\"" + kMainNs +
            "\"><fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name "
            "val=\"Calibri\"/>"
            "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts><fills count=\"2\"><fill>"
            "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
            "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
            "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
            "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" "
            "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles "
            "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "</styleSheet>");
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        std::string xml = newSheetXml(kMainNs, nullptr);
        if (i == active) {
            const std::string from = "<sheetView workbookViewId";
            xml.replace(xml.find(from), from.size(), "<sheetView tabSelected=\"1\" workbookViewId");
        }
        z.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", std::move(xml));
    }
    return z.finish();
}

}  // namespace rankora::files
