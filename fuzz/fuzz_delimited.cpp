// Fuzzes the delimited-text reader: any input reads or fails with
// rankora::Error, and feeding it in small pieces gives the same fields as
// feeding it whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "link/delimited.h"

using namespace rankora;

namespace {

std::vector<std::string> fields(std::string_view text, std::size_t piece) {
    std::vector<std::string> out;
    DelimitedReader r(
        [&](std::string_view f, bool end) { out.push_back(std::string(f) + (end ? "\n" : "|")); });
    for (std::size_t i = 0; i < text.size(); i += piece) r.feed(text.substr(i, piece));
    r.finish();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        readDelimited(text);
    } catch (const Error&) {
    }
    try {
        const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
        if (fields(text, text.size() + 1) != fields(text, piece)) std::abort();
    } catch (const Error&) {
    }
    return 0;
}
