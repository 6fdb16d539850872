#include "cli/outputsize.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "analysis/model.h"
#include "core/error.h"

namespace rankora::cli {

std::uint64_t estimateOutput(const AnalysisModel& model, const OutputPlan& plan) {
    const auto k = static_cast<std::uint64_t>(std::max(model.groupCount(), 0));
    const auto b = static_cast<std::uint64_t>(std::max(model.blockCount(), 0));
    const TextTable& in = model.inputTable();
    std::uint64_t ids = 0;  // the identifiers, quoted and escaped at most sixfold
    for (int c = 0; c < in.colCount(); ++c) ids += in.at(c, 0).size() * 6 + 4;
    for (int r = 1; r < in.rowCount(); ++r) ids += in.at(0, r).size() * 6 + 4;
    const bool marks = model.comparisonCurrent();
    // A rank is one of the halves from 1 to k: at most the digits of k and
    // ".5", with its quotes and comma; a sum or a mean rank is at most 24
    // characters with its quotes.
    std::uint64_t digits = 1;
    for (std::uint64_t rest = k; rest >= 10; rest /= 10) ++digits;
    const std::uint64_t rankBytes = digits + 5;  // "1234.5",
    std::uint64_t bytes = 4096 + ids;
    if (plan.report) {
        // k + 15 lines of k + 2 tab-separated fields: the marks, the
        // identifiers and the mean ranks, or empty fields without a comparison.
        bytes += (k + 15) * (k + 2) * (marks ? 6 : 1) + k * 48 + ids;
    } else {
        bytes += k * b * rankBytes + k * 48;
        if (marks) bytes += k * k * 8 + k * 3 + ids;
    }
    // Besides: a row of the matrices' framing and, in the report, identifier.
    if (plan.details)
        bytes += plan.detailsBytes.value_or(2 * k * k * 26 + k * 16) + 2 * k * 16 + 2 * ids;
    // Its four matrices: statistics, p, adjusted p, decisions.
    if (plan.posthoc) bytes += 4 * k * k * 26 + k * 48 + ids;
    bytes += static_cast<std::uint64_t>(plan.moreMatrices) * k * k * 26;
    // The report block in a workbook: a cell's XML is about 40 bytes.
    if (plan.workbook) bytes += (marks ? k * k : 0) * 40 + (k + 15) * 200 + ids * 2;
    bytes += static_cast<std::uint64_t>(plan.pictures) * (k * 400 + ids * 2);
    bytes += plan.imageBytes;
    bytes += plan.exportBytes;
    return bytes;
}

std::optional<std::uint64_t> parseSize(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
    if (i == 0 || text.find('.') != text.rfind('.')) return std::nullopt;
    double value = 0;
    try {
        value = std::stod(text.substr(0, i));
    } catch (...) {
        return std::nullopt;
    }
    std::string unit = text.substr(i);
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (unit.size() == 2 && unit[1] == 'B') unit.pop_back();
    double scale = 1;
    if (unit == "K")
        scale = 1e3;
    else if (unit == "M")
        scale = 1e6;
    else if (unit == "G")
        scale = 1e9;
    else if (unit == "T")
        scale = 1e12;
    else if (!unit.empty() && unit != "B")
        return std::nullopt;
    const double bytes = std::floor(value * scale);
    if (!(bytes >= 0) || bytes >= 1.8e19) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

std::string sizeText(std::uint64_t bytes) {
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    double v = static_cast<double>(bytes);
    int unit = -1;
    while (v >= 1000 && unit < 5) {
        v /= 1000;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, v < 10 ? "%.1f" : "%.0f", v);
    std::string text = buf;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    return text + " " + kUnits[unit];
}

void checkOutputSize(const AnalysisModel& model, const OutputPlan& plan, std::uint64_t limit) {
    const std::uint64_t bytes = estimateOutput(model, plan);
    if (bytes <= limit) return;
    throw Error("The output would take about " + sizeText(bytes) + " (" +
                std::to_string(model.groupCount()) + " groups" +
                (model.comparisonCurrent()
                     ? ", a comparison table of " + std::to_string(model.groupCount()) + " x " +
                           std::to_string(model.groupCount()) + " marks"
                     : std::string()) +
                "), more than the limit of " + sizeText(limit) +
                "; nothing was written. Give --max-output SIZE (such as --max-output " +
                std::to_string(bytes / 1'000'000'000 + 1) + "G) to write it anyway");
}

}  // namespace rankora::cli
