#include "analysis/texttable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/error.h"

namespace rankora {

TextTable::TextTable(int cols, int rows, int fixedCols, int fixedRows)
    : cols_(std::max(cols, 0)),
      rows_(std::max(rows, 0)),
      fixedCols_(fixedCols),
      fixedRows_(fixedRows),
      cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_)) {}

TextTable& TextTable::operator=(const TextTable& other) {
    if (this == &other) return *this;
    const std::uint64_t before = changes_;
    TextTable copy(other);
    *this = std::move(copy);
    changes_ = std::max(before, other.changes_) + 1;
    return *this;
}

TextTable& TextTable::operator=(TextTable&& other) noexcept {
    const std::uint64_t before = std::max(changes_, other.changes_);
    cols_ = other.cols_;
    rows_ = other.rows_;
    fixedCols_ = other.fixedCols_;
    fixedRows_ = other.fixedRows_;
    cells_ = std::move(other.cells_);
    text_ = std::move(other.text_);
    garbage_ = other.garbage_;
    shared_ = std::move(other.shared_);
    changes_ = before + 1;
    return *this;
}

// An inline text's bytes are the slice's low bytes in memory order, its
// count in the top byte.
static_assert(std::endian::native == std::endian::little);

TextTable::Builder::Slice::Slice(std::string_view shortText) {
    // A copy of a known size is a move or two; one of a varying size, a call.
    const char* p = shortText.data();
    switch (shortText.size()) {
        case 7:
            std::memcpy(&bits, p, 7);
            break;
        case 6:
            std::memcpy(&bits, p, 6);
            break;
        case 5:
            std::memcpy(&bits, p, 5);
            break;
        case 4:
            std::memcpy(&bits, p, 4);
            break;
        case 3:
            std::memcpy(&bits, p, 3);
            break;
        case 2:
            std::memcpy(&bits, p, 2);
            break;
        case 1:
            std::memcpy(&bits, p, 1);
            break;
        default:
            break;
    }
    bits |= (std::uint64_t{0x80} | shortText.size()) << 56;
}

namespace {
void checkSizes(std::size_t offset, std::size_t length) {
    if (length > TextTable::kMaxCellText)
        throw Error(
            "A cell holds more than 16 million characters; such a text cannot be a table cell");
    if (offset + length > TextTable::kMaxText)
        throw Error("The table holds more text than can be kept in memory");
}
}  // namespace

void TextTable::append(Slice& s, std::string_view text) {
    garbage_ += s.bufferBytes();
    if (text.size() <= Slice::kInline) {
        s = Slice(text);  // text may lie in s itself: Slice copies it first
        return;
    }
    checkSizes(text_.size(), text.size());
    const Slice placed(text_.size(), text.size());
    text_.append(text);
    s = placed;
}

void TextTable::compactIfWasteful() {
    // Edits leave the old texts behind; once they are most of the buffer,
    // copy the live texts into a fresh one.
    if (garbage_ < (1u << 20) || garbage_ * 2 < text_.size()) return;
    std::string fresh;
    fresh.reserve(text_.size() - garbage_);
    for (std::vector<Slice>* slices : {&cells_, &shared_})
        for (Slice& s : *slices) {
            if (s.isInline()) continue;
            const std::size_t at = fresh.size();
            fresh.append(text_, s.offset(), s.length());
            s = Slice(at, s.length());
        }
    text_ = std::move(fresh);
    garbage_ = 0;
}

void TextTable::setCell(int col, int row, std::string_view text) {
    ++changes_;
    if (!text.empty() && text.size() > Slice::kInline && text.data() >= text_.data() &&
        text.data() < text_.data() + text_.size()) {
        // A slice of our own buffer: copy it out first, the buffer may move.
        const std::string copy(text);
        setCell(col, row, copy);
        return;
    }
    Slice& s = cells_[index(col, row)];
    if (text.size() > Slice::kInline && !s.isInline() && text.size() <= s.length() &&
        shared_.empty()) {
        // The new text fits where the old one was.
        text.copy(text_.data() + s.offset(), text.size());
        garbage_ += s.length() - text.size();
        s = Slice(s.offset(), text.size());
        return;
    }
    append(s, text);
    compactIfWasteful();
}

std::size_t TextTable::addSharedText(std::string_view text) {
    if (text.size() <= Slice::kInline) {
        shared_.emplace_back(text);
    } else {
        checkSizes(text_.size(), text.size());
        shared_.emplace_back(text_.size(), text.size());
        text_.append(text);
    }
    return shared_.size() - 1;
}

void TextTable::setSize(int cols, int rows) {
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    if (cols == cols_ && rows == rows_) return;
    ++changes_;
    const auto total = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    if (cols == cols_) {
        for (std::size_t i = total; i < cells_.size(); ++i) garbage_ += cells_[i].bufferBytes();
        cells_.resize(total);
    } else {
        std::vector<Slice> cells(total);
        for (int r = 0; r < std::min(rows, rows_); ++r)
            for (int c = 0; c < std::min(cols, cols_); ++c) {
                Slice& from = cells_[index(c, r)];
                cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                      static_cast<std::size_t>(c)] = from;
                from = Slice();
            }
        for (const Slice& s : cells_) garbage_ += s.bufferBytes();
        cells_ = std::move(cells);
    }
    cols_ = cols;
    rows_ = rows;
    compactIfWasteful();
}

void TextTable::setFixedCols(int n) {
    if (n < 0 || (n > 0 && n >= cols_))
        throw Error("Fixed column count must be less than column count");
    fixedCols_ = n;
}

void TextTable::setFixedRows(int n) {
    if (n < 0 || (n > 0 && n >= rows_)) throw Error("Fixed row count must be less than row count");
    fixedRows_ = n;
}

void TextTable::clear() {
    ++changes_;
    std::fill(cells_.begin(), cells_.end(), Slice());
    text_.clear();
    garbage_ = 0;
    shared_.clear();
}

void clearTable(TextTable& grid) {
    grid.clear();
}

void TextTable::Builder::field(std::string_view text, bool endOfLine) {
    if (inLine_ < width_ || width_ < 0) {
        if (text.size() <= Slice::kInline) [[likely]] {
            cells_.emplace_back(text);
        } else {
            checkSizes(text_.size(), text.size());
            cells_.emplace_back(text_.size(), text.size());
            text_.append(text);
        }
    }
    ++inLine_;
    if (!endOfLine) return;
    if (width_ < 0) {
        width_ = inLine_;
    } else if (inLine_ != width_) {
        if (raggedLine_ < 0) {
            raggedLine_ = lines_;
            raggedCount_ = inLine_;
        }
        for (int i = inLine_; i < width_; ++i) cells_.emplace_back();
    }
    inLine_ = 0;
    ++lines_;
}

void TextTable::Builder::reserve(std::size_t textBytes, std::size_t cells) {
    text_.reserve(textBytes);
    cells_.reserve(cells);
}

TextTable TextTable::Builder::finish() {
    if (inLine_ > 0) field({}, true);  // an unfinished last line
    TextTable t(0, 0, 0, 0);
    t.cols_ = std::max(width_, 0);
    t.rows_ = lines_;
    t.cells_ = std::move(cells_);
    t.text_ = std::move(text_);
    *this = Builder();
    return t;
}

}  // namespace rankora
