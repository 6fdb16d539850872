#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "link/files/xlsxwrite/xmldoc.h"

namespace rankora::files::xlsxwrite {

// Gives cells the number format while keeping the rest of their style: the
// cell format (xf) of each style used in the block is copied once with the
// number format set, or an equal one already in the list is reused.
class Styles {
  public:
    Styles(Doc& doc, const std::string& formatCode) : doc_(doc), code_(formatCode) {}

    // The index of the cell format that is xf with the number format set.
    std::uint32_t formatted(std::uint32_t xf);

  private:
    // What makes two cell formats the same: their attributes in name order
    // and their children.
    static std::string signature(const pugi::xml_node& n);
    std::vector<pugi::xml_node> list() const;
    // Finds or adds the number format, and the list of cell formats.
    void prepare();

    Doc& doc_;
    std::string code_;
    std::string prefix_;
    std::uint32_t numFmtId_ = 0;
    pugi::xml_node cellXfs_;
    std::map<std::uint32_t, std::uint32_t> cache_;
};

}  // namespace rankora::files::xlsxwrite
