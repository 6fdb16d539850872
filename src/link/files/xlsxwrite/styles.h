#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "link/files/xlsxwrite/xmldoc.h"

namespace rankora::files::xlsxwrite {

// Gives cells a number format (and, for a wrapped area, text wrapped from
// the top) while keeping the rest of their style: the cell format (xf) of
// each style used in the block is copied once with the format set, or an
// equal one already in the list is reused. Number formats are found among
// the part's or added to it once each.
class Styles {
  public:
    // baseCode: the number format of every cell that asks for no other, in
    // the file's notation.
    Styles(Doc& doc, const std::string& baseCode) : doc_(doc), base_(baseCode) {}

    const std::string& baseCode() const { return base_; }
    // The index of the cell format that is xf with the base number format set.
    std::uint32_t formatted(std::uint32_t xf);
    // The same with the number format `code` and, when wrap is true, the
    // text wrapped and shown from the top.
    std::uint32_t formatted(std::uint32_t xf, const std::string& code, bool wrap);

  private:
    // What makes two cell formats the same: their attributes in name order
    // and their children.
    static std::string signature(const pugi::xml_node& n);
    std::vector<pugi::xml_node> list() const;
    // Finds or adds the list of cell formats and the number formats' element.
    void prepare();
    // The id of a number format, found or added.
    std::uint32_t numFmtId(const std::string& code);

    Doc& doc_;
    std::string base_;
    std::string prefix_;
    bool prepared_ = false;
    pugi::xml_node numFmts_;
    pugi::xml_node cellXfs_;
    std::map<std::string, std::uint32_t> numFmtIds_;
    std::uint32_t maxNumFmtId_ = 163;               // the built-in formats end at 163
    std::map<std::uint32_t, std::uint32_t> cache_;  // the base format's, by xf
    std::map<std::tuple<std::uint32_t, std::string, bool>, std::uint32_t> otherCache_;
};

}  // namespace rankora::files::xlsxwrite
