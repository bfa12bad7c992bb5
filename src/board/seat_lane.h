#pragma once

// One seat row of the card panel, as the model carries it and the seat lanes draw it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::board {

struct SeatLane {
  // The `play_label` of every non-empty play, in the order played.
  std::vector<std::string> plays;
  // Cards still in the seat's hand; unknown until the own hand has been seen.
  std::optional<std::uint32_t> cards_left;
  // "上", "我", "下" or "对".
  std::string_view label;
  friend bool operator==(const SeatLane&, const SeatLane&) = default;
};

}  // namespace vantorel::board
