#include "analysis/tableshape.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "core/error.h"

namespace rankora {

namespace {

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

// The column of the header line named `name`.
int headerColumn(const TextTable& block, const std::string& name, const char* role) {
    int found = -1;
    for (int c = 0; c < block.colCount(); ++c) {
        if (trimmed(block.at(c, 0)) != trimmed(name)) continue;
        if (found >= 0)
            throw Error("The long table's first line names two columns " + quoted(name) + ": the " +
                        role + " column must be named once");
        found = c;
    }
    if (found < 0) {
        std::string names;
        for (int c = 0; c < block.colCount() && c < 12; ++c)
            names += (c ? ", " : "") + quoted(block.at(c, 0));
        if (block.colCount() > 12) names += ", …";
        throw Error("The long table has no column " + quoted(name) + " for the " + role +
                    ": its first line holds " + names);
    }
    return found;
}

// 25010001 → "25,010,001".
std::string grouped(std::int64_t v) {
    const std::string digits = formatInteger(v);
    const std::size_t sign = digits[0] == '-' ? 1 : 0;
    std::string out = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

namespace {
// "'d3', 'd7'", or "'a', 'b', 'c', 'd', 'e' and 4 more".
std::string droppedList(const ShapeReport& r) {
    std::string s;
    for (std::size_t i = 0; i < r.droppedNames.size(); ++i)
        s += (i ? ", " : "") + quoted(r.droppedNames[i]);
    const auto shown = static_cast<std::int64_t>(r.droppedNames.size());
    if (r.droppedBlocks > shown) s += " and " + formatInteger(r.droppedBlocks - shown) + " more";
    return s;
}
}  // namespace

std::string ShapeReport::message() const {
    if (droppedBlocks == 0) return {};
    return formatInteger(droppedBlocks) +
           (droppedBlocks == 1 ? " incomplete block dropped: " : " incomplete blocks dropped: ") +
           droppedList(*this);
}

TextTable transposeTable(const TextTable& block) {
    TextTable::Builder builder;
    const int rows = block.rowCount();
    const int cols = block.colCount();
    builder.reserve(0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) builder.field(block.at(c, r), r + 1 == rows);
    return builder.finish();
}

TextTable longToWide(const TextTable& block, const LongColumns& columns, const LinePlaces& places) {
    if (block.rowCount() < 1 || block.colCount() < 1)
        throw Error("A long table needs a header line naming its columns");
    if (trimmed(columns.block) == trimmed(columns.group) ||
        trimmed(columns.block) == trimmed(columns.value) ||
        trimmed(columns.group) == trimmed(columns.value))
        throw Error(
            "The block, group and value columns of a long table must be three different "
            "columns, not " +
            quoted(columns.block) + ", " + quoted(columns.group) + " and " + quoted(columns.value));
    const int blockCol = headerColumn(block, columns.block, "blocks");
    const int groupCol = headerColumn(block, columns.group, "groups");
    const int valueCol = headerColumn(block, columns.value, "values");

    auto place = [&](int line) { return places.word + " " + formatInteger(places.first + line); };
    std::unordered_map<std::string_view, int> blockIndex;
    std::unordered_map<std::string_view, int> groupIndex;
    std::vector<std::string_view> blockIds;
    std::vector<std::string_view> groupIds;
    struct Cell {
        int group;
        int block;
        int line;
    };
    std::vector<Cell> cells;
    for (int r = 1; r < block.rowCount(); ++r) {
        bool blank = true;
        for (int c = 0; c < block.colCount() && blank; ++c) blank = isBlankText(block.at(c, r));
        if (blank) continue;
        const std::string_view blockId = block.at(blockCol, r);
        const std::string_view groupId = block.at(groupCol, r);
        if (isBlankText(blockId))
            throw Error("The long table's " + place(r) + " has no block identifier (column " +
                        quoted(columns.block) + ")");
        if (isBlankText(groupId))
            throw Error("The long table's " + place(r) + " has no group identifier (column " +
                        quoted(columns.group) + ")");
        const auto [b, newBlock] =
            blockIndex.try_emplace(blockId, static_cast<int>(blockIds.size()));
        if (newBlock) blockIds.push_back(blockId);
        const auto [g, newGroup] =
            groupIndex.try_emplace(groupId, static_cast<int>(groupIds.size()));
        if (newGroup) groupIds.push_back(groupId);
        cells.push_back({g->second, b->second, r});
    }
    const auto groups = groupIds.size();
    const auto blocks = blockIds.size();
    // A few lines can name many groups and blocks: the wide table's size is
    // known, and checked, before anything of it is allocated.
    const auto wideCells = static_cast<std::int64_t>((groups + 1) * (blocks + 1));
    if (wideCells > kMaxShapedCells)
        throw Error("The long table has " + grouped(static_cast<std::int64_t>(groups)) +
                    " groups and " + grouped(static_cast<std::int64_t>(blocks)) +
                    " blocks: its wide table would hold " + grouped(wideCells) +
                    " cells (identifiers included), more than the " + grouped(kMaxShapedCells) +
                    " cells this program reads into one table");
    std::vector<int> lineOf(groups * blocks, -1);
    for (const Cell& cell : cells) {
        int& at = lineOf[static_cast<std::size_t>(cell.group) * blocks +
                         static_cast<std::size_t>(cell.block)];
        if (at >= 0)
            throw Error("The block " + quoted(blockIds[static_cast<std::size_t>(cell.block)]) +
                        " and group " + quoted(groupIds[static_cast<std::size_t>(cell.group)]) +
                        " appear twice in the long table: on " + place(at) + " and on " +
                        place(cell.line));
        at = cell.line;
    }

    TextTable::Builder builder;
    builder.reserve(0, (groups + 1) * (blocks + 1));
    builder.field(block.at(groupCol, 0), blocks == 0);
    for (std::size_t b = 0; b < blocks; ++b) builder.field(blockIds[b], b + 1 == blocks);
    for (std::size_t g = 0; g < groups; ++g) {
        builder.field(groupIds[g], blocks == 0);
        for (std::size_t b = 0; b < blocks; ++b) {
            const int line = lineOf[g * blocks + b];
            builder.field(line < 0 ? std::string_view() : block.at(valueCol, line),
                          b + 1 == blocks);
        }
    }
    return builder.finish();
}

TextTable dropIncompleteBlocks(TextTable block, ShapeReport& report, CellKeys* keys) {
    const int cols = block.colCount();
    const int rows = block.rowCount();
    const bool keyed = keys != nullptr && !keys->empty() && keys->blocks() == cols - 1 &&
                       keys->groups() == rows - 1;
    std::vector<int> kept{0};
    ShapeReport found;
    for (int c = 1; c < cols; ++c) {
        bool complete = true;
        // A cell with a key holds a number, so it is not blank.
        for (int r = 1; r < rows && complete; ++r)
            complete = (keyed && keys->at(c - 1, r - 1) != CellKeys::kFromText) ||
                       !isBlankText(block.at(c, r));
        if (complete) {
            kept.push_back(c);
            continue;
        }
        ++found.droppedBlocks;
        if (found.droppedNames.size() < ShapeReport::kNamesShown)
            found.droppedNames.emplace_back(block.at(c, 0));
    }
    if (found.droppedBlocks == 0) {
        report = std::move(found);
        return block;
    }
    const std::size_t left = kept.size() - 1;
    if (left < 2)
        throw Error(std::string("Dropping the incomplete blocks would leave ") +
                    (left == 0 ? "no block" : "only one block") +
                    ", and the test needs at least two: " + formatInteger(found.droppedBlocks) +
                    " of the " + formatInteger(cols - 1) + " blocks have an empty cell (" +
                    droppedList(found) + ")");
    TextTable::Builder builder;
    builder.reserve(0, kept.size() * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < kept.size(); ++i)
            builder.field(block.at(kept[i], r), i + 1 == kept.size());
    report = std::move(found);
    if (keyed) {
        std::vector<int> keptBlocks;
        for (std::size_t i = 1; i < kept.size(); ++i) keptBlocks.push_back(kept[i] - 1);
        *keys = keys->keepBlocks(keptBlocks);
    } else if (keys != nullptr) {
        *keys = CellKeys();
    }
    return builder.finish();
}

TextTable shapeTable(TextTable block, const TableShape& shape, ShapeReport& report,
                     const LinePlaces& places, CellKeys* keys) {
    report = ShapeReport();
    if (shape.longColumns) {
        block = longToWide(block, *shape.longColumns, places);
        if (keys != nullptr) *keys = CellKeys();
    } else if (shape.groups == GroupsIn::Columns) {
        block = transposeTable(block);
        if (keys != nullptr && !keys->empty()) *keys = std::move(*keys).transposed();
    }
    if (shape.dropIncomplete) block = dropIncompleteBlocks(std::move(block), report, keys);
    return block;
}

}  // namespace rankora
