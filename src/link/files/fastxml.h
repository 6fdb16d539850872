#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/files/xmlutil.h"

// A quick XML scanner for the bulk of a workbook: worksheet parts, which are
// millions of small elements (<c r="B7"><v>1.5</v></c>). It gives the same
// events as XmlStream for the plain XML such parts are written in: UTF-8
// (ASCII names), the five named entities and character references, no
// comments, CDATA or processing instructions past the declaration. Anything
// else, and anything not well formed, makes it give up with
// FastXmlUnsupported before handing on the event concerned, and the caller
// reads the part again with XmlStream, which has the final word (and the
// error texts).
namespace rankora::files {

struct FastXmlUnsupported {};

class FastXmlScanner {
  public:
    explicit FastXmlScanner(XmlHandler& handler) : handler_(handler) {}
    void feed(std::string_view chunk);
    void finish();

  private:
    // Handles the complete tokens at the front of buf_; returns where the
    // unfinished rest begins.
    std::size_t scan(bool last);
    bool tag(std::size_t& at);
    void text(std::size_t from, std::size_t to);

    XmlHandler& handler_;
    std::string buf_;
    std::vector<std::string> open_;  // the names of the open elements
    std::vector<const char*> attrs_;
    std::string decoded_;
    bool started_ = false;  // past the byte-order mark and the declaration
    bool rootSeen_ = false;
};

}  // namespace rankora::files
