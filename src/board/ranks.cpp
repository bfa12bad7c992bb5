/*
 * Maps rank indices to labels, lists the board's columns and joins labels into the text of a play.
 */
#include "board/ranks.h"

namespace vantorel::board {

namespace {
constexpr std::array<std::string_view, kRankCount> kLabels = {
    "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2", "小", "大"};
}  // namespace

std::string_view rank_label(std::size_t rank) {
  return rank < kLabels.size() ? kLabels[rank] : std::string_view{};
}

std::vector<std::uint8_t> board_columns(bool hide_finished,
                                        const std::optional<RankCounts>& counts) {
  std::vector<std::uint8_t> columns;
  columns.reserve(kRankCount);
  // The index is compared before it is decremented, so the body sees 14 down to 0 and the unsigned
  // value does not wrap inside it.
  for (std::size_t i = kRankCount; i-- > 0;) {
    if (hide_finished && counts && (*counts)[i] == 0) continue;
    columns.push_back(static_cast<std::uint8_t>(i));
  }
  return columns;
}

std::string rank_labels(std::span<const std::uint8_t> ranks) {
  std::string text;
  for (std::uint8_t rank : ranks) text += rank_label(rank);
  return text;
}

std::string play_label(std::span<const std::int32_t> cards) {
  std::string text;
  for (std::int32_t code : cards) {
    // Negative codes stop here; codes above 14 add nothing because rank_label returns an empty
    // text, so {15, 3, 99} reads "6".
    if (code < 0) continue;
    text += rank_label(static_cast<std::size_t>(code));
  }
  return text;
}

}  // namespace vantorel::board
