#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "analysis/model.h"
#include "excel/report.h"

// What rankora-cli prints: the results as one JSON object, or the report block
// as tab-separated lines. Both are streamed, so a comparison table of many
// million marks never exists as a document in memory.
namespace rankora::cli {

// A buffered writer on a C stream that throws rankora::Error when the stream
// cannot take the output.
class Sink {
public:
    explicit Sink(std::FILE* out) : out_(out) { buf_.reserve(kChunk + 4096); }
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void put(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= kChunk) drain();
    }
    void put(char c) {
        buf_.push_back(c);
        if (buf_.size() >= kChunk) drain();
    }
    void flush();

private:
    static constexpr std::size_t kChunk = 1 << 20;
    void drain();
    std::FILE* out_;
    std::string buf_;
};

// The results of the last calculation as one JSON object.
void writeJson(const AnalysisModel& model, Sink& out);

// The report block, one line per row with its fields separated by tabs.
void writeReport(const ReportBlock& block, Sink& out);

// A JSON string literal for any text (invalid UTF-8 replaced).
std::string jsonString(std::string_view text);

}  // namespace rankora::cli
