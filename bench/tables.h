#pragma once

#include <cstdint>
#include <string>

// Deterministic benchmark tables as CSV text: a header row, an identifier
// column, and values like accuracies with three decimals (so there are ties)
// and a small row effect (so the overall test is significant and the
// comparison is made), as the peer benchmark's tables are.
inline std::string benchTable(int rows, int cols, std::uint32_t seed) {
    std::uint64_t state = seed * 2654435761u + 1;
    auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    std::string csv = "id";
    for (int c = 1; c <= cols; ++c) csv += ",d" + std::to_string(c);
    csv += '\n';
    char text[32];
    for (int r = 1; r <= rows; ++r) {
        const double effect = (uniform() - 0.5) * 0.03;
        csv += "g" + std::to_string(r);
        for (int c = 1; c <= cols; ++c) {
            const double base = 0.6 + 0.35 * static_cast<double>((c * 7919) % 1000) / 1000.0;
            double v = base + effect + (uniform() + uniform() + uniform() - 1.5) * 0.05;
            if (v > 1.0) v = 1.0;
            std::snprintf(text, sizeof text, ",%.3f", v);
            csv += text;
        }
        csv += '\n';
    }
    return csv;
}
