#include "cli/details_output.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>

#include "analysis/paragraph.h"
#include "cli/slotrows.h"

namespace rankora::cli {

void addDetailsOptions(CLI::App& app, DetailsOptions& options) {
    app.add_flag("--details", options.details,
                 "Add the details: the chi-square form with its p, Kendall's W, "
                 "the unrounded p of the F form, pairwise "
                 "p-values (plain and adjusted) and compact letters");
    app.add_option("--adjust", options.adjust,
                   "Adjustment of the pairwise p-values for --details and --export: none "
                   "(default), holm, bonferroni or fdr (Benjamini-Hochberg)")
        ->check(CLI::IsMember({"none", "holm", "bonferroni", "fdr"}));
}

namespace {

// The shortest text that reads back as the same double, with the separator.
void appendNumber(std::string& out, double value, char sep) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    if (sep != '.') std::replace(buffer, end, '.', sep);
    out.append(buffer, end);
}

std::string numberOrNull(const std::optional<double>& value) {
    if (!value) return "null";
    std::string s;
    appendNumber(s, *value, '.');
    return s;
}

// The texts of the distinct values, each followed by the separator between
// fields, in slots of a fixed size: a cell is written by copying a whole
// slot (a fixed-size copy, no call) and moving on by the text's length.
class TextSlots {
  public:
    static constexpr std::size_t kSlot = 32;  // the longest shortest double is 24 characters

    TextSlots(std::span<const double> values, char sep, char between)
        : slots_((values.size() + 1) * kSlot), length_(values.size() + 1) {
        for (std::size_t i = 0; i <= values.size(); ++i) {
            char* at = &slots_[i * kSlot];
            // The last slot is the diagonal's 1.
            char* end = std::to_chars(at, at + kSlot - 1, i < values.size() ? values[i] : 1.0).ptr;
            if (sep != '.') std::replace(at, end, '.', sep);
            *end++ = between;
            length_[i] = static_cast<std::uint8_t>(end - at);
        }
    }
    // Writes the text of value i (-1: the diagonal) and the separator at p;
    // p must have kSlot bytes of room.
    char* put(char* p, std::int32_t i) const {
        const std::size_t n = i < 0 ? length_.size() - 1 : static_cast<std::size_t>(i);
        std::memcpy(p, &slots_[n * kSlot], kSlot);
        return p + length_[n];
    }

    // The length of value i's text with its separator (values.size(): the
    // diagonal's).
    std::size_t length(std::size_t i) const { return length_[i]; }

  private:
    std::vector<char> slots_;
    std::vector<std::uint8_t> length_;
};

// One line per row: begin, then the row's k values separated by `between`,
// 1 on the diagonal, then after; lines are gathered into blocks of about a
// megabyte.
template <class Begin>
void writeMatrix(const AnalysisDetails& d, std::span<const double> values, char sep, char between,
                 Begin begin, std::string_view after, Sink& out) {
    const TextSlots slots(values, sep, between);
    writeSlotRows(
        d.groups(), static_cast<std::size_t>(d.groups()), slots, begin,
        [&d](std::int32_t i, std::vector<std::int32_t>& index) { d.rowDifferences(i, index); },
        after, out);
}

}  // namespace

void writeDetailsJson(const AnalysisDetails& d, Sink& out, const std::function<void(Sink&)>& more) {
    out.put(",\n\"details\":{\"chi_square\":");
    out.put(numberOrNull(d.chiSquare()));
    out.put(",\n\"chi_square_p\":");
    out.put(numberOrNull(d.chiSquareP()));
    out.put(",\n\"kendall_w\":");
    out.put(numberOrNull(d.kendallW()));
    out.put(",\n\"p\":");
    out.put(numberOrNull(d.p()));
    out.put(",\n\"adjustment\":\"");
    out.put(adjustmentName(d.adjustment()));
    out.put("\"");
    for (const bool adjusted : {false, true}) {
        out.put(adjusted ? ",\n\"pairwise_p_adjusted\":" : ",\n\"pairwise_p\":");
        if (!d.pairwiseDefined()) {
            out.put("null");
            continue;
        }
        out.put('[');
        writeMatrix(
            d, adjusted ? d.distinctAdjustedP() : d.distinctP(), '.', ',',
            [](std::string& line, std::int32_t i) { line += i ? ",\n[" : "\n["; }, "]", out);
        out.put(']');
    }
    out.put(",\n\"letters\":[");
    const std::vector<std::string>& letters = d.letters();
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i) out.put(',');
        out.putQuoted(letters[i]);
    }
    out.put(']');
    if (more) more(out);
    out.put('}');
}

std::uint64_t detailsBytes(const AnalysisDetails& d) {
    std::uint64_t bytes = 0;
    for (const std::string& l : d.letters()) bytes += l.size() + 3;
    if (!d.pairwiseDefined()) return bytes;
    const std::span<const std::int64_t> counts = d.distinctCounts();
    const auto k = static_cast<std::uint64_t>(d.groups());
    for (const bool adjusted : {false, true}) {
        const std::span<const double> values = adjusted ? d.distinctAdjustedP() : d.distinctP();
        const TextSlots slots(values, '.', ',');
        // Every pair twice, the diagonal's 1 once a row; a row's last
        // value has no separator after it.
        for (std::size_t i = 0; i < values.size(); ++i)
            bytes += 2 * static_cast<std::uint64_t>(counts[i]) * slots.length(i);
        bytes += k * slots.length(values.size()) - k;
    }
    return bytes;
}

void writeDetailsReport(const AnalysisDetails& d, const std::vector<std::string>& ids, char sep,
                        Sink& out) {
    auto number = [&](const char* key, const std::optional<double>& value) {
        std::string line = key;
        line += '\t';
        if (value) appendNumber(line, *value, sep);
        line += '\n';
        out.put(line);
    };
    auto idLine = [&](const char* key) {
        out.put(key);
        for (const std::string& id : ids) {
            out.put('\t');
            out.put(id);
        }
        out.put('\n');
    };
    out.put("DETAILS\n");
    number("chi_square", d.chiSquare());
    number("chi_square_p", d.chiSquareP());
    number("kendall_w", d.kendallW());
    number("p", d.p());
    out.put("adjustment\t");
    out.put(adjustmentName(d.adjustment()));
    out.put('\n');
    idLine("group");
    out.put("letters");
    for (const std::string& l : d.letters()) {
        out.put('\t');
        out.put(l);
    }
    out.put('\n');
    for (const bool adjusted : {false, true}) {
        const char* key = adjusted ? "pairwise_p_adjusted" : "pairwise_p";
        if (!d.pairwiseDefined()) {
            out.put(key);
            out.put("\t\n");
            continue;
        }
        idLine(key);
        writeMatrix(
            d, adjusted ? d.distinctAdjustedP() : d.distinctP(), sep, '\t',
            [&](std::string& line, std::int32_t i) {
                line += ids[static_cast<std::size_t>(i)];
                line += '\t';
            },
            "\n", out);
    }
    out.put("paragraph\t");
    out.put(resultsParagraph(paragraphInput(d, ids), {}, sep));
    out.put('\n');
}

}  // namespace rankora::cli
