#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/backend.h"

// XML and cell-reference helpers shared by the workbook readers and writers.
// Expat stays inside xmlutil.cpp.
namespace rankora::files {

// Receives the events of a streamed XML document. Names come as written
// ("x:row" stays "x:row"); localName() strips a prefix. attrs is a
// null-terminated list of name, value pairs.
class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void startElement(std::string_view name, const char** attrs) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;
};

// A streaming XML parser. Documents with a DOCTYPE are refused (workbook
// parts never have one, and it is the door to entity bombs).
class XmlStream {
  public:
    // what names the document in error texts: "part 'xl/workbook.xml' of 'a.xlsx'".
    XmlStream(XmlHandler& handler, std::string what);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    void feed(std::string_view chunk);
    void finish();
    // Ends the parse early without an error; further input is ignored.
    void stop();
    bool stopped() const;

    // Where the event being handled lies in the document: its first byte and
    // its length (0 for the end of an element written as <x/>).
    std::int64_t eventOffset() const;
    int eventLength() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Parses a whole document.
void parseXml(std::string_view document, XmlHandler& handler, const std::string& what);

std::string_view localName(std::string_view qname);
// The value of the attribute with this local name, or nullptr.
const char* attribute(const char** attrs, std::string_view local);

// "B12" → column 2, row 12. False for anything else or beyond the sheet.
bool parseCellRef(std::string_view text, std::int32_t& col, std::int32_t& row);
// "A1:C3" or "B2" → a range; false when it does not read as one.
bool parseRangeRef(std::string_view text, CellRange& range);
std::string rangeRef(const CellRange& range);

// OOXML strings escape characters that XML cannot carry as _xHHHH_.
std::string decodeOoxmlEscapes(std::string_view text);

// Appends text escaped for XML character data or a double-quoted attribute.
// Bytes that are not valid UTF-8 are taken as Latin-1, and control
// characters that XML 1.0 forbids become _xHHHH_ (ooxml true) or are dropped.
void appendEscaped(std::string& out, std::string_view text, bool ooxml = true);

// The shortest text that reads back as the same double.
std::string numberText(double v);
bool parseNumber(std::string_view text, double& v);

// Serial day number (days since 1899-12-30, time as the fraction) of an ISO
// 8601 date or date-time ("2024-03-01", "2024-03-01T12:30:00.5", a zone
// suffix ignored). False when it does not read as one.
bool isoDateToSerial(std::string_view text, double& serial);
// "PT12H30M05S", "-P1DT2H": an ISO 8601 duration as a fraction of days.
bool isoDurationToDays(std::string_view text, double& days);

// Number of Unicode code points in UTF-8 text.
std::size_t utf8Length(std::string_view text);

}  // namespace rankora::files
