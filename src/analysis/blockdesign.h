#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/ranks.h"
#include "core/error.h"

// The pattern of the cells a table has, for the tests of incomplete blocks:
// which blocks can be ranked, and whether they form a balanced incomplete
// block design (every block holds the same number of groups, every group
// appears equally often, every pair of groups together equally often), the
// design Durbin's test is made for.
namespace rankora {

// A table whose pattern of cells no test of incomplete blocks can take: a
// group without a value in any block that is used, or groups that no chain
// of shared blocks connects. group() is the group concerned (from 0), or -1.
class DesignError : public Error {
  public:
    DesignError(const std::string& message, std::int32_t group) : Error(message), group_(group) {}
    std::int32_t group() const { return group_; }

  private:
    std::int32_t group_;
};

struct BlockDesign {
    std::int32_t groups = 0;  // t
    // Blocks with fewer than two values tell nothing about the groups: they
    // are left out (their indices, from 0, ascending).
    std::vector<std::int32_t> droppedBlocks;
    std::int32_t usedBlocks = 0;  // b, the others
    bool complete = false;        // every used block holds every group
    // A balanced incomplete block design (a complete table counts as one):
    // then every used block holds perBlock groups, every group appears in
    // replications blocks, every pair of groups shares concurrence blocks.
    bool balanced = false;
    std::int32_t perBlock = 0;      // k
    std::int32_t replications = 0;  // r
    std::int64_t concurrence = 0;   // lambda
};

// The design of the cells that hold a rank (missing ones are NaN). Costs the
// sum over the incomplete blocks of the square of their sizes.
BlockDesign blockDesign(const RankMatrix& ranks);

// Whether block c is left out of the design.
bool isDropped(const BlockDesign& design, std::int32_t c);

}  // namespace rankora
