#include "cli/output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace rankora::cli {

Sink::~Sink() {
    try {
        flush();
    } catch (...) {
        // Destructors must not throw; callers that care call flush() themselves.
    }
}

void Sink::write(std::string_view s) {
    if (oneLine_ && s.find('\n') != std::string_view::npos) {
        // Rare (a piece of a megabyte or more): through the buffer, in pieces.
        const bool wasOneLine = std::exchange(oneLine_, false);
        for (std::size_t at = 0; at < s.size();) {
            const std::size_t end = std::min(s.find('\n', at), s.size());
            put(s.substr(at, end - at));
            at = end + 1;
        }
        oneLine_ = wasOneLine;
        return;
    }
    if (into_ != nullptr) {
        into_->append(s);
    } else if (std::fwrite(s.data(), 1, s.size(), out_) != s.size()) {
        throw Error(std::string("Cannot write the output: ") + std::strerror(errno));
    }
    passed_ += s.size();
}

void Sink::drain() {
    if (used_ == 0) return;
    if (oneLine_)
        used_ = static_cast<std::size_t>(std::remove(buf_.get(), buf_.get() + used_, '\n') -
                                         buf_.get());
    const std::size_t n = std::exchange(used_, 0);
    const bool wasOneLine = std::exchange(oneLine_, false);
    try {
        write(std::string_view(buf_.get(), n));
    } catch (...) {
        oneLine_ = wasOneLine;
        throw;
    }
    oneLine_ = wasOneLine;
}

void Sink::flush() {
    drain();
    if (out_ != nullptr && std::fflush(out_) != 0)
        throw Error(std::string("Cannot write the output: ") + std::strerror(errno));
}

void Sink::endLine() {
    drain();
    // Past the buffer, which a one-line drain would take the break out of.
    const bool wasOneLine = std::exchange(oneLine_, false);
    try {
        write("\n");
    } catch (...) {
        oneLine_ = wasOneLine;
        throw;
    }
    oneLine_ = wasOneLine;
}

std::string jsonString(std::string_view text) {
    // Printable ASCII without a quote or a backslash stands as it is (the
    // identifiers of most tables); anything else goes through the library.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= ' ' && c <= '~' && c != '"' && c != '\\';
    });
    if (plain) {
        std::string quoted;
        quoted.reserve(text.size() + 2);
        quoted += '"';
        quoted += text;
        quoted += '"';
        return quoted;
    }
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Number texts hold digits, a separator, a sign and 'E' only: no escaping.
void putPlain(Sink& out, std::string_view text) {
    out.putQuoted(text);
}

template <class Get>
void putList(Sink& out, int count, Get get, bool plain) {
    out.put('[');
    for (int i = 0; i < count; ++i) {
        if (i) out.put(',');
        if (plain)
            putPlain(out, get(i));
        else
            out.put(jsonString(get(i)));
    }
    out.put(']');
}

// The rank rows, "[\"1.5\",\"3\",…]" joined by ",\n": each rank's text
// with its quotes and comma is made once, and a row is built by copying
// those, a fixed 16 bytes at a time (no rank text is longer than 10
// characters), into a buffer written out in pieces of about a megabyte.
// A cell of an incomplete block has no rank (NaN) and an empty text.
void putRankRows(const RankTable& rg, Sink& out) {
    const RankMatrix& ranks = rg.ranks();
    const int b = ranks.blocks();
    const int k = ranks.groups();
    constexpr std::size_t kToken = 16;
    const auto none = static_cast<std::size_t>(2 * k) - 1;  // the token of no rank
    std::vector<std::array<char, kToken>> tokens(none + 1);
    std::vector<std::uint8_t> lengths(tokens.size());
    for (int twice = 2; twice <= 2 * k + 1; ++twice) {
        const std::string_view text = static_cast<std::size_t>(twice - 2) == none
                                          ? std::string_view()
                                          : rg.rankText(twice / 2.0);
        auto& token = tokens[static_cast<std::size_t>(twice - 2)];
        token[0] = '"';
        std::copy(text.begin(), text.end(), token.data() + 1);
        token[text.size() + 1] = '"';
        token[text.size() + 2] = ',';
        lengths[static_cast<std::size_t>(twice - 2)] = static_cast<std::uint8_t>(text.size() + 3);
    }
    const std::size_t most = static_cast<std::size_t>(b) * 13 + 8;  // a row at its longest
    std::string block(std::max<std::size_t>(std::size_t{1} << 20, 2 * most) + kToken, '\0');
    char* p = block.data();
    const char* flushAt = block.data() + block.size() - kToken - most;
    for (int r = 0; r < k; ++r) {
        if (r > 0) *p++ = ',';
        *p++ = '\n';
        *p++ = '[';
        for (int c = 0; c < b; ++c) {
            const double rank = ranks.at(c, r);
            const std::size_t t = std::isnan(rank) ? none : static_cast<std::size_t>(2 * rank) - 2;
            std::memcpy(p, tokens[t].data(), kToken);
            p += lengths[t];
        }
        if (b > 0) --p;  // the last comma
        *p++ = ']';
        if (p >= flushAt || r + 1 == k) {
            out.put(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
            p = block.data();
        }
    }
}

}  // namespace

void writeJson(const AnalysisModel& m, Sink& out, const std::function<void(Sink&)>& more,
               std::string_view lead) {
    const TextTable& in = m.inputTable();
    const RankTable& rg = m.rankTable();
    const int b = m.blockCount();
    const int k = m.groupCount();

    out.put('{');
    out.put(lead);
    out.put("\"columns\":");
    putList(
        out, b, [&](int i) -> std::string_view { return in.at(i + 1, 0); }, false);
    out.put(",\n\"rows\":");
    putList(
        out, k, [&](int i) -> std::string_view { return in.at(0, i + 1); }, false);
    out.put(",\n\"ranks\":[");
    putRankRows(rg, out);
    out.put("],\n\"rank_sums\":");
    putList(
        out, k, [&](int i) -> std::string_view { return rg.at(b + 1, i + 1); }, true);
    out.put(",\n\"mean_ranks\":");
    putList(
        out, k, [&](int i) -> std::string_view { return rg.at(b + 2, i + 1); }, true);
    out.put(",\n\"t2\":");
    out.put(jsonString(m.statisticText()));
    out.put(",\n\"df1\":");
    out.put(m.df1Text());
    out.put(",\n\"df2\":");
    // A chi-square test of incomplete blocks has no second df.
    out.put(m.df2Text() == kDashes ? std::string_view("null") : std::string_view(m.df2Text()));
    out.put(",\n\"p\":");
    putPlain(out, m.pText());
    out.put(",\n\"comparison\":");
    if (!m.comparisonCurrent()) {
        out.put("null");
        if (more) more(out);
        out.put("}\n");
        return;
    }
    const ComparisonGrid& g = m.comparisonTable();
    out.put("{\"critical_difference\":");
    putPlain(out, m.criticalDifferenceText());
    out.put(",\n\"order\":");
    putList(
        out, k,
        [&](int p) -> std::string_view {
            return g.ids()[static_cast<std::size_t>(g.order()[static_cast<std::size_t>(p)])];
        },
        false);
    out.put(",\n\"marks\":[");
    // The rank sums in the order shown, so a line of marks is one pass over
    // contiguous memory.
    std::vector<double> sums(static_cast<std::size_t>(k));
    for (std::size_t p = 0; p < sums.size(); ++p)
        sums[p] = g.rankSums()[static_cast<std::size_t>(g.order()[p])];
    const double cd = g.criticalDifference();
    // Each mark with its quotes and a comma is 8 bytes: a line is built by
    // copying those, the choice made without a branch.
    static constexpr char kTokens[3][9] = {"\"  -  \",", "\"  *  \",", "\" N S \","};
    const std::size_t lineBytes = sums.size() * 8 + 3;
    const std::size_t linesPerBlock = std::max<std::size_t>(1, (std::size_t{1} << 20) / lineBytes);
    std::string block(lineBytes * std::min(linesPerBlock, sums.size()), '\0');
    char* p = block.data();
    for (std::size_t i = 0; i < sums.size(); ++i) {
        *p++ = i ? ',' : '\n';
        if (i) *p++ = '\n';
        *p++ = '[';
        const double si = sums[i];
        for (std::size_t j = 0; j < sums.size(); ++j) {
            const int which = i == j ? 0 : (std::fabs(si - sums[j]) > cd ? 1 : 2);
            std::memcpy(p, kTokens[which], 8);
            p += 8;
        }
        p[-1] = ']';
        if ((i + 1) % linesPerBlock == 0 || i + 1 == sums.size()) {
            out.put(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
            p = block.data();
        }
    }
    out.put("]}");
    if (more) more(out);
    out.put("}\n");
}

void writeReport(const ReportBlock& block, Sink& out) {
    for (std::int32_t r = 0; r < block.rows(); ++r) {
        for (std::int32_t c = 0; c < block.cols(); ++c) {
            if (c) out.put('\t');
            std::string text = block.text(r, c);
            // A tab or a line break (of an identifier) would break the line.
            for (char& ch : text)
                if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
            out.put(text);
        }
        out.put('\n');
    }
}

}  // namespace rankora::cli
