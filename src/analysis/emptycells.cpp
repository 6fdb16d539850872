#include "analysis/emptycells.h"

#include "analysis/model.h"
#include "analysis/numtext.h"

namespace rankora {

EmptyCells findEmptyCells(const TextTable& table, std::string_view substitute,
                          char decimalSeparator) {
    EmptyCells found;
    double value = 0.0;
    const bool number = tryTextToFloat(substitute, decimalSeparator, value);
    bool below = true;
    for (int c = 1; c < table.colCount(); ++c) {
        std::int64_t empty = 0;
        bool belowHere = true;
        for (int r = 1; r < table.rowCount(); ++r) {
            const std::string_view text = table.at(c, r);
            if (isBlankText(text)) {
                ++empty;
                continue;
            }
            double x = 0.0;
            if (number && belowHere && tryTextToFloat(text, decimalSeparator, x) && !(value < x))
                belowHere = false;
        }
        if (empty == 0) continue;
        found.cells += empty;
        ++found.blocks;
        below = below && belowHere;
    }
    found.substituteRank = !number ? SubstituteRank::NotANumber
                           : below ? SubstituteRank::Lowest
                                   : SubstituteRank::AmongTheValues;
    return found;
}

std::string emptyCellsSentence(const EmptyCellHandling& handled, std::string_view block,
                               std::string_view blocks) {
    std::string s;
    if (handled.replacedCells > 0) {
        const bool one = handled.replacedCells == 1;
        s += formatInteger(handled.replacedCells) +
             (one ? " empty cell was replaced by " : " empty cells were replaced by ") +
             handled.substitute + " before ranking.";
    }
    if (handled.droppedBlocks > 0) {
        const bool one = handled.droppedBlocks == 1;
        if (!s.empty()) s += ' ';
        s += formatInteger(handled.droppedBlocks) + " " + std::string(one ? block : blocks) +
             (one ? " with empty cells was left out." : " with empty cells were left out.");
    }
    return s;
}

}  // namespace rankora
