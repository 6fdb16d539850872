#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/model.h"
#include "link/report.h"

// What rankora-cli prints: the results as one JSON object, or the report block
// as tab-separated lines. Both are streamed, so a comparison table of many
// million marks never exists as a document in memory.
namespace rankora::cli {

// A buffered writer on a C stream that throws rankora::Error when the stream
// cannot take the output, or on the end of a string.
class Sink {
  public:
    explicit Sink(std::FILE* out) : out_(out), buf_(new char[kChunk]) {}
    explicit Sink(std::string& into) : into_(&into), buf_(new char[kChunk]) {}
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void put(std::string_view s) {
        if (s.empty()) return;  // an empty view may have no data at all: no memcpy from null
        if (s.size() > kChunk - used_) {
            drain();
            if (s.size() >= kChunk) {
                write(s);
                return;
            }
        }
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void put(char c) {
        if (used_ == kChunk) drain();
        buf_[used_++] = c;
    }
    // The text between double quotes, as it stands.
    void putQuoted(std::string_view s) {
        if (s.size() + 2 > kChunk - used_) {
            put('"');
            put(s);
            put('"');
            return;
        }
        char* p = buf_.get() + used_;
        *p = '"';
        std::memcpy(p + 1, s.data(), s.size());
        p[s.size() + 1] = '"';
        used_ += s.size() + 2;
    }
    void flush();
    // One line: the line breaks put after this are left out, so one JSON
    // object becomes one line of JSON Lines (the writers put line breaks
    // between members only; a string's own are escaped). endLine() ends it.
    // What was put before the change keeps its line breaks.
    void setOneLine(bool oneLine) {
        if (oneLine != oneLine_) drain();
        oneLine_ = oneLine;
    }
    void endLine();
    // The bytes passed on to the stream or string so far, all put before
    // this call included.
    std::uint64_t written() {
        drain();
        return passed_;
    }

  private:
    static constexpr std::size_t kChunk = 1 << 20;
    void drain();
    void write(std::string_view s);
    std::FILE* out_ = nullptr;
    std::string* into_ = nullptr;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    std::uint64_t passed_ = 0;
    bool oneLine_ = false;
};

// The results of the last calculation as one JSON object; `lead` may add
// members before the first one (given with the comma after them), `more`
// after the last one.
void writeJson(const AnalysisModel& model, Sink& out, const std::function<void(Sink&)>& more = {},
               std::string_view lead = {});

// The report block, one line per row with its fields separated by tabs.
void writeReport(const ReportBlock& block, Sink& out);

// A JSON string literal for any text (invalid UTF-8 replaced).
std::string jsonString(std::string_view text);

}  // namespace rankora::cli
