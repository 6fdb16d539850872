#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Cell values and blocks of them: what the spreadsheet link reads and writes.
namespace rankora {

// One worksheet cell's value. Numbers keep whether they were written as a
// 32-bit integer; logicals hold 0 or 1 in `number`; dates hold the serial day
// number (days since 1899-12-30, the fraction being the time of day); errors
// hold the spreadsheet's error text ("#DIV/0!") in `text`.
struct CellValue {
    enum class Kind : std::uint8_t { Empty, Number, Integer, Text, Logical, Date, Error };

    Kind kind = Kind::Empty;
    double number = 0.0;
    std::string text;

    static CellValue makeEmpty() { return {}; }
    static CellValue makeNumber(double v) { return {Kind::Number, v, {}}; }
    static CellValue makeInteger(std::int32_t v) {
        return {Kind::Integer, static_cast<double>(v), {}};
    }
    static CellValue makeText(std::string s) { return {Kind::Text, 0.0, std::move(s)}; }
    static CellValue makeLogical(bool v) { return {Kind::Logical, v ? 1.0 : 0.0, {}}; }
    static CellValue makeDate(double serial) { return {Kind::Date, serial, {}}; }
    static CellValue makeError(std::string s) { return {Kind::Error, 0.0, std::move(s)}; }

    bool isEmpty() const { return kind == Kind::Empty; }
    bool isNumeric() const { return kind == Kind::Number || kind == Kind::Integer; }
    friend bool operator==(const CellValue&, const CellValue&) = default;
};

// A rectangular block of cell values addressed [row, column], both from 1.
// Writers take any block, so a large report can be produced cell by cell as it
// is written instead of being held in memory.
class ValueBlock {
  public:
    virtual ~ValueBlock() = default;
    virtual std::int32_t rows() const = 0;
    virtual std::int32_t cols() const = 0;
    virtual CellValue at(std::int32_t row, std::int32_t col) const = 0;
};

// A block held in memory, every cell empty at first.
class DenseValueBlock final : public ValueBlock {
  public:
    DenseValueBlock() = default;
    DenseValueBlock(std::int32_t rows, std::int32_t cols)
        : rows_(rows),
          cols_(cols),
          cells_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)) {}

    std::int32_t rows() const override { return rows_; }
    std::int32_t cols() const override { return cols_; }
    CellValue at(std::int32_t row, std::int32_t col) const override {
        return cells_[index(row, col)];
    }
    const CellValue& ref(std::int32_t row, std::int32_t col) const {
        return cells_[index(row, col)];
    }
    CellValue& ref(std::int32_t row, std::int32_t col) { return cells_[index(row, col)]; }
    void set(std::int32_t row, std::int32_t col, CellValue v) {
        cells_[index(row, col)] = std::move(v);
    }

  private:
    std::size_t index(std::int32_t row, std::int32_t col) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col - 1);
    }
    std::int32_t rows_ = 0;
    std::int32_t cols_ = 0;
    std::vector<CellValue> cells_;
};

}  // namespace rankora
