#pragma once

#include <optional>
#include <string_view>

// The overall tests the details can report, by the names the tool takes
// (--test) and the titles the pages and sheets give them.
namespace rankora {

enum class RankTest { Friedman, Quade, Page, SkillingsMack, Durbin };

inline constexpr RankTest kRankTests[] = {RankTest::Friedman, RankTest::Quade, RankTest::Page,
                                          RankTest::SkillingsMack, RankTest::Durbin};

// "friedman", "quade", "page", "skillings-mack", "durbin"
std::string_view rankTestName(RankTest test);
std::optional<RankTest> rankTestFromName(std::string_view name);
// "Friedman's test (F form)", "Quade's test", "Page's trend test",
// "Skillings–Mack test", "Durbin's test"
std::string_view rankTestTitle(RankTest test);

}  // namespace rankora
