#include "cli/posthoc_output.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "analysis/posthoctexts.h"
#include "cli/slotrows.h"

namespace rankora::cli {

void addPosthocOptions(CLI::App& app, PosthocOptions& options, CLI::Option* details) {
    std::vector<std::string> keys;
    std::string help =
        "The comparison after the test that --details, its paragraph and --plot follow: ";
    for (const PosthocTest t : kPosthocTests) {
        keys.emplace_back(describe(t).key);
        help += std::string(t == PosthocTest::Conover ? "" : ", ") + std::string(describe(t).key) +
                " (" + std::string(describe(t).name) + ")";
    }
    help +=
        "; default conover. --adjust applies to it; without --adjust each takes its own "
        "(none for conover and nemenyi, bonferroni for dunn, holm for the others)";
    app.add_option("--posthoc", options.test, help)->check(CLI::IsMember(keys))->needs(details);
    app.add_option("--control", options.control,
                   "Compare every group with this one (a row identifier) instead of every pair "
                   "with every other; the adjustment is over the k - 1 comparisons")
        ->needs(details);
}

PosthocComparison makePosthoc(const AnalysisModel& model, const PosthocOptions& options,
                              const std::optional<Adjustment>& adjustment,
                              const std::vector<std::string>& ids) {
    const PosthocTest test =
        options.test.empty() ? PosthocTest::Conover : *posthocFromKey(options.test);
    PosthocSetup setup{test, adjustment.value_or(defaultAdjustment(test)), std::nullopt};
    if (!options.control.empty()) {
        std::vector<std::int32_t> found;
        for (std::size_t g = 0; g < ids.size(); ++g)
            if (ids[g] == options.control) found.push_back(static_cast<std::int32_t>(g));
        if (found.empty()) {
            std::string some;
            for (std::size_t g = 0; g < ids.size() && g < 5; ++g)
                some += (g ? ", '" : "'") + fieldExcerpt(ids[g]) + "'";
            if (ids.size() > 5) some += ", …";
            throw PosthocUsageError("--control '" + fieldExcerpt(options.control) +
                                    "' is not a group of the table: its " +
                                    std::to_string(ids.size()) + " groups are " + some);
        }
        if (found.size() > 1)
            throw PosthocUsageError(
                "--control '" + fieldExcerpt(options.control) + "' names " +
                std::to_string(found.size()) + " groups of the table (data rows " +
                std::to_string(found[0] + 1) + " and " + std::to_string(found[1] + 1) +
                "): give the groups names of "
                "their own");
        setup.control = found.front();
    }
    std::shared_ptr<const GroupValues> values;
    if (!comparesMeanRanks(test)) values = std::make_shared<GroupValues>(groupValues(model));
    return PosthocComparison(detailsInput(model), setup, std::move(values));
}

namespace {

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

enum class Cell { Statistic, P, Adjusted, Different };

// One cell's text: a number, a decision, or `none` where there is nothing.
void appendCell(std::string& line, const PosthocPair& pair, Cell cell, char sep,
                std::string_view none, std::string_view yes, std::string_view no, bool compared) {
    std::optional<double> value;
    switch (cell) {
        case Cell::Statistic:
            value = pair.statistic;
            break;
        case Cell::P:
            value = pair.p;
            break;
        case Cell::Adjusted:
            value = pair.adjustedP;
            break;
        case Cell::Different:
            line += compared ? (pair.different ? yes : no) : none;
            return;
    }
    if (value)
        appendNumber(line, *value, sep);
    else
        line += none;
}

// The texts of values, each followed by the separator between fields, in
// slots of a fixed size: a cell is written by copying a whole slot (a
// fixed-size copy, no call) and moving on by the text's length. The last slot
// is the diagonal's.
class TextSlots {
  public:
    static constexpr std::size_t kSlot = 32;  // the longest shortest double is 24 characters

    TextSlots(const std::vector<std::string>& texts, std::string_view diagonal, char between)
        : slots_((texts.size() + 1) * kSlot), length_(texts.size() + 1) {
        for (std::size_t i = 0; i <= texts.size(); ++i) {
            const std::string_view t = i < texts.size() ? std::string_view(texts[i]) : diagonal;
            char* at = &slots_[i * kSlot];
            std::memcpy(at, t.data(), std::min(t.size(), kSlot - 1));
            at[std::min(t.size(), kSlot - 1)] = between;
            length_[i] = static_cast<std::uint8_t>(std::min(t.size(), kSlot - 1) + 1);
        }
    }
    char* put(char* p, std::int32_t i) const {
        const std::size_t n = i < 0 ? length_.size() - 1 : static_cast<std::size_t>(i);
        std::memcpy(p, &slots_[n * kSlot], kSlot);
        return p + length_[n];
    }

  private:
    std::vector<char> slots_;
    std::vector<std::uint8_t> length_;
};

// The k × k matrix of one cell, row by row, `begin` before each row and
// `after` after it, the cells separated by `between`. A mean-rank test over
// every pair writes each distinct value's text once and copies it.
template <class Begin>
void writeMatrix(const PosthocComparison& c, Cell cell, char sep, char between,
                 std::string_view none, std::string_view yes, std::string_view no, Begin begin,
                 std::string_view after, Sink& out) {
    const auto k = static_cast<std::size_t>(c.groups());
    if (const auto distinct = c.distinctPairs()) {
        std::vector<std::string> texts;
        const std::size_t n = distinct->p.size();
        texts.reserve(n);
        for (std::size_t g = 0; g < n; ++g) {
            std::string t;
            const double v = cell == Cell::Statistic ? distinct->statistic[g]
                             : cell == Cell::P       ? distinct->p[g]
                                                     : distinct->adjusted[g];
            if (cell == Cell::Different)
                t = distinct->different[g] ? yes : no;
            else if (std::isnan(v))
                t = none;
            else
                appendNumber(t, v, sep);
            texts.push_back(std::move(t));
        }
        const TextSlots slots(texts, cell == Cell::Different ? no : none, between);
        writeSlotRows(
            c.groups(), k, slots, begin,
            [&c](std::int32_t i, std::vector<std::int32_t>& index) { c.rowDistinct(i, index); },
            after, out);
        return;
    }
    std::string line;
    for (std::int32_t i = 0; i < c.groups(); ++i) {
        line.clear();
        begin(line, i);
        for (std::int32_t j = 0; j < c.groups(); ++j) {
            if (j) line += between;
            appendCell(line, c.pair(i, j), cell, sep, none, yes, no, c.compares(i, j));
        }
        line += after;
        out.put(line);
    }
}

constexpr const char* kCells[] = {"statistic", "pairwise_p", "pairwise_p_adjusted", "different"};

}  // namespace

void writePosthocJson(const PosthocComparison& c, const AnalysisDetails& /*details*/,
                      const std::vector<std::string>& ids, Sink& out) {
    const PosthocDescription& d = c.description();
    c.computeAll();
    out.put(",\n\"posthoc\":{\"test\":");
    out.put(jsonString(d.name));
    out.put(",\"statistic_name\":");
    out.put(jsonString(d.statistic));
    out.put(",\"reference\":");
    out.put(jsonString(d.reference));
    out.put(",\"source\":");
    out.put(jsonString(d.source));
    out.put(",\"adjustment\":\"");
    out.put(adjustmentName(c.adjustment()));
    out.put("\",\"critical_difference\":");
    out.put(numberOrNull(c.criticalDifference()));
    out.put(",\"notes\":[");
    const std::vector<std::string> notes = posthocNotes(c);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        if (n) out.put(',');
        out.put(jsonString(notes[n]));
    }
    out.put(']');
    for (int m = 0; m < 4; ++m) {
        out.put(",\n\"");
        out.put(kCells[m]);
        out.put("\":[");
        writeMatrix(
            c, static_cast<Cell>(m), '.', ',', m == 3 ? "false" : "null", "true", "false",
            [](std::string& line, std::int32_t i) { line += i ? ",\n[" : "\n["; }, "]", out);
        out.put(']');
    }
    out.put(",\n\"letters\":");
    if (const auto& letters = c.letters()) {
        out.put('[');
        for (std::size_t i = 0; i < letters->size(); ++i) {
            if (i) out.put(',');
            out.put(jsonString((*letters)[i]));
        }
        out.put(']');
    } else {
        out.put("null");
    }
    if (c.control()) {
        out.put(",\n\"control\":");
        out.put(jsonString(ids[static_cast<std::size_t>(*c.control())]));
        out.put(",\n\"versus_control\":[");
        for (std::int64_t n = 0; n < c.comparisonCount(); ++n) {
            const RowPair pr = c.comparisonAt(n);
            const PosthocPair p = c.pair(pr.first, pr.second);
            out.put(n ? ",\n{\"group\":" : "\n{\"group\":");
            out.put(jsonString(ids[static_cast<std::size_t>(pr.second)]));
            out.put(",\"statistic\":");
            out.put(numberOrNull(p.statistic));
            out.put(",\"p\":");
            out.put(numberOrNull(p.p));
            out.put(",\"p_adjusted\":");
            out.put(numberOrNull(p.adjustedP));
            out.put(p.different ? ",\"different\":true}" : ",\"different\":false}");
        }
        out.put(']');
    }
    out.put('}');
}

void writePosthocReport(const PosthocComparison& c, const AnalysisDetails& details,
                        const std::vector<std::string>& ids, char sep, Sink& out) {
    const PosthocDescription& d = c.description();
    c.computeAll();
    const auto line = [&](std::string_view key, std::string_view value) {
        std::string s(key);
        s += '\t';
        s += value;
        s += '\n';
        out.put(s);
    };
    const auto idLine = [&](std::string_view key) {
        std::string s(key);
        for (const std::string& id : ids) s += '\t' + id;
        s += '\n';
        out.put(s);
    };
    out.put("POSTHOC\n");
    line("test", d.name);
    line("statistic_name", d.statistic);
    line("reference", d.reference);
    line("source", d.source);
    line("adjustment", adjustmentName(c.adjustment()));
    std::string cd;
    if (c.criticalDifference()) appendNumber(cd, *c.criticalDifference(), sep);
    line("critical_difference", cd);
    if (c.control()) line("control", ids[static_cast<std::size_t>(*c.control())]);
    for (const std::string& note : posthocNotes(c)) line("note", note);
    idLine("group");
    std::string letters = "letters";
    if (const auto& l = c.letters())
        for (const std::string& s : *l) letters += '\t' + s;
    out.put(letters + '\n');
    for (int m = 0; m < 4; ++m) {
        idLine(kCells[m]);
        writeMatrix(
            c, static_cast<Cell>(m), sep, '\t', "", "yes", "no",
            [&](std::string& s, std::int32_t i) {
                s += ids[static_cast<std::size_t>(i)];
                s += '\t';
            },
            "\n", out);
    }
    line("paragraph", resultsParagraph(paragraphInput(details, c, ids), {}, sep));
}

}  // namespace rankora::cli
