#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/posthoc.h"
#include "link/cellvalue.h"

// The details sheet of a save that follows the comparison chosen on the
// details page instead of the report's own: the overall numbers of the
// details, then the comparison (its name, statistic, reference
// distribution, source, adjustment, critical difference, control and
// notes), its results paragraph, what was done about empty cells, the
// groups in mean-rank order with their letters, and every comparison (group,
// group, difference of mean ranks, the statistic under its symbol, p,
// adjusted p, the decision headed by the test and its adjustment, and the
// mark of the report's comparison table beside it). Numbers at full
// precision, undefined ones empty; the comparisons are never held.
namespace rankora {

class PosthocDetailsBlock final : public ValueBlock {
  public:
    // `ids`: the groups' identifiers in input order. Both objects must
    // outlive the block.
    PosthocDetailsBlock(const AnalysisDetails& details, const PosthocComparison& comparison,
                        std::vector<std::string> ids, char decimalSeparator);

    std::int32_t rows() const override { return rows_; }
    std::int32_t cols() const override { return 8; }
    CellValue at(std::int32_t row, std::int32_t col) const override;

    std::int32_t letterHeadingRow() const { return lettersAt_ - 1; }
    std::int32_t pairHeadingRow() const { return pairsAt_ - 1; }

  private:
    const AnalysisDetails& d_;
    const PosthocComparison& c_;
    std::vector<std::string> ids_;
    std::vector<std::pair<std::string, CellValue>> head_;  // label, value
    std::string decided_;                                  // "Nemenyi, family-wise"
    std::int32_t lettersAt_ = 0;
    std::int32_t pairsAt_ = 0;
    std::int32_t rows_ = 0;
};

}  // namespace rankora
