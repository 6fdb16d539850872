#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

// How much a read may take: the bounds that keep a small hostile file from
// filling the machine's memory. The workbook writer keeps within the same
// bounds, so that nothing is written that could not be read back.
namespace rankora {

namespace files {

// Cells one workbook may fill in memory (12 bytes each while read).
inline constexpr std::size_t kMaxCellsPerBook = 20'000'000;

// How deep the elements of one XML part may nest. Workbook parts nest a
// dozen levels, drawings with groups in groups some tens; each open element
// costs the parser memory, so a part nesting millions deep is refused.
inline constexpr int kMaxXmlDepth = 512;

// Sheets one workbook may list. LibreOffice holds at most 10,000; a workbook
// listing more is made to fill memory, not to be read.
inline constexpr std::size_t kMaxSheets = 10'000;

// Bytes of cell text one workbook read may expand to: shared strings, inline
// strings, texts repeated by their sheets (each sheet keeps its own copy) and
// the blanks of OpenDocument's <text:s text:c="N"/>. A string costs its
// length plus kTextOverhead, for the bookkeeping it needs.
inline constexpr std::size_t kMaxBookText = std::size_t{256} << 20;
inline constexpr std::size_t kTextOverhead = 32;
// Bytes of text one cell may hold, as a table cell can.
inline constexpr std::size_t kMaxCellTextBytes = 0xFFFFFF;

// Counts expanded text against one budget and refuses the read once it is spent.
class TextBudget {
  public:
    explicit TextBudget(std::size_t limit = kMaxBookText) : limit_(limit) {}
    // what names the file, as in "the workbook 'a.xlsx'".
    void spend(std::size_t bytes, const std::string& what) {
        if (bytes > limit_ - used_)
            throw Error("The cell texts of " + what + " expand to more than " +
                        std::to_string(limit_ >> 20) +
                        " MiB, more than this program reads from one workbook; it was not read");
        used_ += bytes;
    }
    std::size_t used() const { return used_; }

  private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

}  // namespace files

}  // namespace rankora
