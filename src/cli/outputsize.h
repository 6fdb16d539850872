#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rankora {
class AnalysisModel;
}

// How much a run would write, known before anything is written: the
// comparison table alone holds k² marks, which for a million groups is
// terabytes. Above a limit (--max-output, default 2 GB) the run is refused.
namespace rankora::cli {

inline constexpr std::uint64_t kDefaultMaxOutput = 2'000'000'000;

// What the run writes.
struct OutputPlan {
    bool report = false;            // --format report instead of JSON
    bool details = false;           // --details
    bool posthoc = false;           // --posthoc or --control
    int moreMatrices = 0;           // further k × k matrices of the details (--effect-sizes)
    bool workbook = false;          // --output
    int pictures = 0;               // --plot, --plot-means
    std::uint64_t imageBytes = 0;   // --diagram: its PNG, at most
    std::uint64_t exportBytes = 0;  // --export: the report and its picture, at most
    // The details' pairwise matrices and letters (detailsBytes) when they
    // are known; else bounded by the longest number text.
    std::optional<std::uint64_t> detailsBytes;
};

// About how many bytes the run would write: an upper bound of each part but
// the pairwise matrices when their size is known, which is then their own.
std::uint64_t estimateOutput(const AnalysisModel& model, const OutputPlan& plan);

// "2G", "500M", "64k", "1.5T", "123" (bytes), a B after the unit allowed;
// units are powers of 1000. Nothing for a text that is not a size.
std::optional<std::uint64_t> parseSize(const std::string& text);

// "8.8 TB", "2 GB", "512 bytes".
std::string sizeText(std::uint64_t bytes);

// Throws rankora::Error naming the size and the option when the estimate
// passes the limit.
void checkOutputSize(const AnalysisModel& model, const OutputPlan& plan, std::uint64_t limit);

}  // namespace rankora::cli
