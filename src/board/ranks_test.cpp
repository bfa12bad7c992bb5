/*
 * Checks which ranks become board columns and how labels are joined, with indices and card codes
 * that have no label among the inputs.
 */
#include "board/ranks.h"

#include <gtest/gtest.h>

namespace vantorel::board {
namespace {

using Columns = std::vector<std::uint8_t>;
const Columns kAll = {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

RankCounts counts_with_zeros(std::initializer_list<std::size_t> zeros) {
  // Without an initializer the array's values are indeterminate, so fill has to come before the
  // zeros are set.
  RankCounts counts;
  counts.fill(2);
  for (std::size_t z : zeros) counts[z] = 0;
  return counts;
}

// Hiding needs both the flag and known counts. The first three cases lack at least one of them and
// so expect every column; RankCounts{} is all zeros and leaves none.
TEST(BoardColumns, HidesOnlyFinishedRanksOfKnownCounts) {
  struct Case {
    const char* name;
    bool hide_finished;
    std::optional<RankCounts> counts;
    Columns expected;
  } cases[] = {
      {"unknown counts show all, even when hiding", true, std::nullopt, kAll},
      {"unknown counts without hiding", false, std::nullopt, kAll},
      {"zeros stay when not hiding", false, counts_with_zeros({0, 7, 14}), kAll},
      {"zeros dropped, order kept",
       true,
       counts_with_zeros({0, 7, 14}),
       {13, 12, 11, 10, 9, 8, 6, 5, 4, 3, 2, 1}},
      {"nothing finished", true, counts_with_zeros({}), kAll},
      {"everything finished", true, RankCounts{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(board_columns(c.hide_finished, c.counts), c.expected);
  }
}

TEST(RankLabels, JoinWithoutSeparator) {
  struct Case {
    // Index 7 is the rank labelled "10", so {7, 7} reads "1010".
    std::vector<std::uint8_t> ranks;
    std::string expected;
  } cases[] = {
      {{14, 13}, "大小"}, {{7, 7}, "1010"},    {{0, 8, 9, 10, 11, 12}, "3JQKA2"},
      {{}, ""},           {{15, 255, 3}, "6"},  // indices without a label add nothing
  };
  for (const auto& c : cases) EXPECT_EQ(rank_labels(c.ranks), c.expected);
}

TEST(PlayLabel, SkipsCodesOutsideTheKinds) {
  struct Case {
    // The smallest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit a
    // 32-bit int.
    std::vector<std::int32_t> cards;
    std::string expected;
  } cases[] = {
      {{7, 7, 7}, "101010"},           {{14, 13}, "大小"}, {{15, 3, 99}, "6"},
      {{-1, 0, -2147483647 - 1}, "3"}, {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(play_label(c.cards), c.expected);
}

}  // namespace
}  // namespace vantorel::board
