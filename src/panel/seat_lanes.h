#pragma once

// The seat rows of the panel: which seats a game has, in the order the panel lists them, and each
// seat's plays and cards left from the tracked game state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/seat_lane.h"
#include "protocol/registry.h"
#include "tracking/server_messages.h"

namespace vantorel::panel {

using board::SeatLane;

// Which play history of the game state a seat shows.
enum class SeatHistory : std::uint8_t { Previous, Self, Next, Opposite };

struct SeatSlot {
  std::string_view label;
  SeatHistory history;
  // The seat code that the game state's landlord position names for this seat.
  std::uint32_t position;
};

// The seats of a game with `player_count` players: 2 and 4 have tables of their own, any other
// count (and an unknown one) uses the three-player table.
std::span<const SeatSlot> seat_table(std::optional<std::uint32_t> player_count);

// The seat table of a round's rules, or the three-player table without a round profile.
std::span<const SeatSlot> seat_table(const protocol::Rules* rules);

// The seats with their labels only: no plays, no counts.
std::vector<SeatLane> label_only_lanes(std::span<const SeatSlot> table);

// Each seat's plays and, when the counts are known, its cards left: the hand size, plus the
// bottom cards for the landlord's seat, minus every card the seat has played, never below 0.
std::vector<SeatLane> build_seat_lanes(std::span<const SeatSlot> table,
                                       const tracking::GameSnapshot& snapshot,
                                       const protocol::Rules& rules, bool counts_known);

}  // namespace vantorel::panel
