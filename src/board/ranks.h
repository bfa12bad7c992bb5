#pragma once

// Rank indices and their texts. A rank index is a card kind 0..14: 0..12 are the ranks from three
// up to two, 13 the small joker and 14 the big joker.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::board {

inline constexpr std::size_t kRankCount = 15;
inline constexpr std::uint8_t kSmallJoker = 13;
inline constexpr std::uint8_t kBigJoker = 14;

// Unseen cards per rank index, as the tracking service reports them.
using RankCounts = std::array<std::uint32_t, kRankCount>;

// "3" .. "10" .. "A", "2", "小", "大"; empty for an index above 14.
std::string_view rank_label(std::size_t rank);

// The rank indices shown as board columns, highest first (14 down to 0). With `hide_finished`
// and known counts, ranks whose count is 0 are left out; unknown counts show every rank.
std::vector<std::uint8_t> board_columns(bool hide_finished,
                                        const std::optional<RankCounts>& counts);

// The labels of the ranks joined without a separator ([14, 13] reads "大小"). An index above 14
// has no label and adds nothing.
std::string rank_labels(std::span<const std::uint8_t> ranks);

// The label of one recorded play: its card codes as `rank_labels` joins them; codes outside
// 0..14 are skipped.
std::string play_label(std::span<const std::int32_t> cards);

}  // namespace vantorel::board
