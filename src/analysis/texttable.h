#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Tables of text cells addressed [column, row], both counted from 0, with a
// number of fixed (heading) columns and rows: the four tables of the analysis.
namespace rankora {

// What a table shows: its size, its fixed counts and the text of every cell.
// The window's table models read tables through this view only.
class GridView {
  public:
    virtual ~GridView() = default;
    virtual int colCount() const = 0;
    virtual int rowCount() const = 0;
    virtual int fixedCols() const = 0;
    virtual int fixedRows() const = 0;
    // The text of cell [col, row]; col < colCount(), row < rowCount().
    virtual std::string cell(int col, int row) const = 0;
};

// A table that holds its texts. Changing its size keeps the texts of the cells
// that remain and gives new cells the empty text.
//
// A cell's text of up to seven bytes (a number such as "0.650", a rank) is
// kept in the cell itself; longer texts live one after another in a single
// buffer and the cell is a slice of it. A table of a million cells costs
// eight bytes per cell and a handful of allocations instead of a string each.
class TextTable final : public GridView {
  public:
    TextTable(int cols, int rows, int fixedCols, int fixedRows);
    TextTable(const TextTable&) = default;
    TextTable(TextTable&&) = default;
    // An assigned table has changed (changes() moves on).
    TextTable& operator=(const TextTable& other);
    TextTable& operator=(TextTable&& other) noexcept;
    ~TextTable() override = default;

    // A count that moves on with every change of a text or of the size (and
    // with every assignment), so that what was made from the texts (the
    // keys of a read) can tell whether they are still the texts it was made
    // from, however the table was changed.
    std::uint64_t changes() const { return changes_; }

    // The longest text of one cell, and of a whole table.
    static constexpr std::size_t kMaxCellText = 0xFFFFFF;
    static constexpr std::size_t kMaxText = std::size_t{1} << 39;

    int colCount() const override { return cols_; }
    int rowCount() const override { return rows_; }
    int fixedCols() const override { return fixedCols_; }
    int fixedRows() const override { return fixedRows_; }
    std::string cell(int col, int row) const override { return std::string(at(col, row)); }

    // The text of cell [col, row], valid until the table next changes.
    std::string_view at(int col, int row) const { return cells_[index(col, row)].view(text_); }
    void setCell(int col, int row, std::string_view text);
    // Texts that many cells hold (the ranks of a table): each is kept once and
    // given to cells by its number. Until the table is cleared, cells are then
    // never rewritten in place, so a shared text cannot change under another cell.
    std::size_t addSharedText(std::string_view text);
    void setCellShared(int col, int row, std::size_t shared) {
        cells_[index(col, row)] = shared_[shared];
        ++changes_;
    }

    void setColCount(int cols) { setSize(cols, rows_); }
    void setRowCount(int rows) { setSize(cols_, rows); }
    void setSize(int cols, int rows);
    // A table keeps at least one scrolling column and row: the fixed counts
    // must stay below the sizes (throws rankora::Error otherwise).
    void setFixedCols(int n);
    void setFixedRows(int n);

    // Every cell to the empty text; sizes and fixed counts stay.
    void clear();
    // Room for this many bytes of text, so a table filled cell by cell grows once.
    void reserveText(std::size_t bytes) { text_.reserve(bytes); }

    // Builds a table line by line from fields, as a reader delivers them. The
    // first line sets the width; a line with another number of fields is
    // recorded (see raggedLine) and fitted: filled with empty cells, or cut.
    class Builder {
      public:
        void field(std::string_view text, bool endOfLine);
        int lines() const { return lines_; }
        // The fields given so far of the line being built.
        int fieldsInLine() const { return inLine_; }
        // The first line (from 0) whose field count differs from the first
        // line's, or -1; its field count in raggedCount.
        int raggedLine() const { return raggedLine_; }
        int raggedCount() const { return raggedCount_; }
        int width() const { return width_; }
        // The table built so far (no fixed columns or rows); the builder starts afresh.
        TextTable finish();
        // Room for about this much text and this many cells, to spare regrowing.
        void reserve(std::size_t textBytes, std::size_t cells);

      private:
        friend class TextTable;
        // A cell's text: up to seven bytes in the slice itself, its top byte
        // then 0x80 plus their count; else where the text lies in the buffer,
        // 39 bits of offset and 24 of length.
        struct Slice {
            static constexpr std::size_t kInline = 7;
            std::uint64_t bits = 0;
            Slice() = default;
            Slice(std::size_t offset, std::size_t length) : bits(offset << 24 | length) {}
            explicit Slice(std::string_view shortText);
            bool isInline() const { return (bits >> 63) != 0; }
            std::size_t offset() const { return static_cast<std::size_t>(bits >> 24); }
            std::size_t length() const { return static_cast<std::size_t>(bits & 0xFFFFFF); }
            // The bytes of the buffer this slice holds (none for an inline text).
            std::size_t bufferBytes() const { return isInline() ? 0 : length(); }
            std::string_view view(const std::string& buffer) const {
                if (isInline())
                    return {reinterpret_cast<const char*>(&bits),
                            static_cast<std::size_t>((bits >> 56) & 0x7F)};
                return {buffer.data() + offset(), length()};
            }
        };

        std::string text_;
        std::vector<Slice> cells_;
        int width_ = -1;
        int inLine_ = 0;
        int lines_ = 0;
        int raggedLine_ = -1;
        int raggedCount_ = 0;
    };

  private:
    using Slice = Builder::Slice;
    std::size_t index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col);
    }
    void append(Slice& s, std::string_view text);
    void compactIfWasteful();

    int cols_;
    int rows_;
    int fixedCols_;
    int fixedRows_;
    std::vector<Slice> cells_;  // row by row
    std::string text_;
    std::size_t garbage_ = 0;  // bytes of text_ no cell refers to any more
    std::vector<Slice> shared_;
    std::uint64_t changes_ = 0;
};

void clearTable(TextTable& grid);

}  // namespace rankora
