#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Midranks of the values of one block, from their keys (analysis/cellkeys.h).
namespace rankora {

// Working storage kept from one block to the next, so that ranking many
// blocks allocates once.
class MidrankScratch {
  public:
    struct Keyed {
        std::uint64_t key;
        std::int32_t row;
    };

  private:
    friend void midranks(std::span<const std::uint64_t>, std::span<double>, MidrankScratch&);
    std::vector<Keyed> items_;
    std::vector<Keyed> spare_;
    std::vector<std::uint32_t> runStart_;
    std::vector<std::vector<std::uint32_t>> counts_;  // one per level of bucketing
};

// ranks[i] = 1 + (number of keys below keys[i]) + (number of other keys
// equal to it) / 2, equality being exact. The spans have the same size.
void midranks(std::span<const std::uint64_t> keys, std::span<double> ranks,
              MidrankScratch& scratch);

}  // namespace rankora
