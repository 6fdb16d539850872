#include "analysis/batchsplit.h"

#include <functional>
#include <utility>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "core/error.h"

namespace rankora {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

TableSplitter::TableSplitter(std::string byColumn, std::vector<std::string> keep, TableFn onTable,
                             LinePlaces places)
    : byColumn_(std::move(byColumn)),
      keep_(std::move(keep)),
      onTable_(std::move(onTable)),
      places_(std::move(places)),
      seen_(1024, 0) {}

void TableSplitter::field(std::string_view text, bool endOfLine) {
    if (lineNo_ == 0) {
        headerNames_.emplace_back(text);
        if (endOfLine) header();
        return;
    }
    if (fields_ == 0)
        for (std::string& f : line_) f.clear();
    if (fields_ < width_) {
        for (std::size_t slot = 0; slot < columns_.size(); ++slot)
            if (columns_[slot] == fields_) line_[slot].assign(text);
    }
    if (!isBlankText(text)) blankLine_ = false;
    ++fields_;
    if (endOfLine) endLine();
}

void TableSplitter::header() {
    lineNo_ = 1;
    width_ = headerNames_.size();
    auto find = [&](const std::string& name, const char* role) {
        std::size_t found = width_;
        for (std::size_t c = 0; c < width_; ++c) {
            if (trimmed(headerNames_[c]) != trimmed(name)) continue;
            if (found < width_)
                throw Error("The long table's first line names two columns " + quoted(name) +
                            ": the " + role + " must be named once");
            found = c;
        }
        if (found == width_) {
            std::string names;
            for (std::size_t c = 0; c < width_ && c < 12; ++c)
                names += (c ? ", " : "") + quoted(headerNames_[c]);
            if (width_ > 12) names += ", …";
            throw Error("The long table has no column " + quoted(name) + " for the " + role +
                        ": its first line holds " + names);
        }
        return found;
    };
    columns_.push_back(find(byColumn_, "column that tells its tables apart"));
    for (const std::string& name : keep_) {
        if (trimmed(name) == trimmed(byColumn_))
            throw Error("The column " + quoted(byColumn_) +
                        " tells the tables apart, so it cannot also be a column of each table");
        columns_.push_back(find(name, "column of that name"));
    }
    line_.assign(columns_.size(), std::string());
}

bool TableSplitter::seenBefore(std::string_view value) {
    std::uint64_t h = std::hash<std::string_view>{}(value);
    if (h == 0) h = 1;
    if ((seenCount_ + 1) * 2 > seen_.size()) {
        std::vector<std::uint64_t> grown(seen_.size() * 2, 0);
        for (const std::uint64_t old : seen_) {
            if (old == 0) continue;
            std::size_t i = old & (grown.size() - 1);
            while (grown[i] != 0) i = (i + 1) & (grown.size() - 1);
            grown[i] = old;
        }
        seen_.swap(grown);
    }
    std::size_t i = h & (seen_.size() - 1);
    while (seen_[i] != 0) {
        if (seen_[i] == h) return true;
        i = (i + 1) & (seen_.size() - 1);
    }
    seen_[i] = h;
    ++seenCount_;
    return false;
}

void TableSplitter::endLine() {
    const std::int64_t number = places_.first + lineNo_;
    ++lineNo_;
    const std::size_t count = std::exchange(fields_, 0);
    const bool blank = std::exchange(blankLine_, true);
    auto append = [&] {
        for (std::size_t slot = 0; slot < line_.size(); ++slot)
            current_.field(line_[slot], slot + 1 == line_.size());
    };
    auto place = [&] { return places_.word + " " + formatInteger(number); };
    if (blank) {
        if (open_) append();
        return;
    }
    const std::string_view id = line_[0];
    if (isBlankText(id)) {
        const std::string why = "The long table's " + place() + " has no value in the column " +
                                quoted(byColumn_) + ", which tells its tables apart";
        if (!open_) {
            SplitTable lone;
            lone.error = why;
            lone.places = {number - 1, places_.word};
            ++tables_;
            onTable_(std::move(lone));
            return;
        }
        // Most likely a line of the table it stands in; the table cannot be
        // told for certain, so that table fails and says why.
        if (currentError_.empty())
            currentError_ = why + "; it stands among the lines of this table";
        append();
        return;
    }
    if (open_ && id != currentId_) handOver();
    if (!open_) {
        open_ = true;
        currentId_.assign(id);
        currentFirst_ = number;
        currentError_.clear();
        if (seenBefore(id))
            currentError_ = "The lines of " + quoted(id) +
                            " do not come together: it comes again on " + place() +
                            ", after other tables, and the result given for it before holds only "
                            "its earlier lines. Sort the long table by the column " +
                            quoted(byColumn_) + " first";
        for (std::size_t slot = 0; slot < columns_.size(); ++slot)
            current_.field(headerNames_[columns_[slot]], slot + 1 == columns_.size());
    }
    if (count != width_ && currentError_.empty())
        currentError_ = "The long table's " + place() + " has " +
                        formatInteger(static_cast<std::int64_t>(count)) +
                        " fields, but its first line has " +
                        formatInteger(static_cast<std::int64_t>(width_));
    append();
}

void TableSplitter::handOver() {
    SplitTable t;
    t.id = std::move(currentId_);
    currentId_.clear();
    t.lines = current_.finish();
    t.places = {currentFirst_ - 1, places_.word};
    t.error = std::move(currentError_);
    currentError_.clear();
    open_ = false;
    ++tables_;
    onTable_(std::move(t));
}

void TableSplitter::finish() {
    if (fields_ > 0) endLine();
    if (lineNo_ == 0 && !headerNames_.empty()) header();
    if (open_) handOver();
}

}  // namespace rankora
