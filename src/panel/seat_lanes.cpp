/*
 * Turns a game snapshot into display lanes, one per seat. seat_table picks a fixed table by player
 * count, and that table drives either label_only_lanes, which needs no game data, or
 * build_seat_lanes, which adds plays and remaining cards. Both return lanes in table order.
 */
#include "panel/seat_lanes.h"

#include <algorithm>
#include <array>
#include <limits>

#include "board/ranks.h"

namespace vantorel::panel {

namespace {

using tracking::GameSnapshot;
using tracking::PlayRecord;

// Row order here is the order of the lanes. The arrays have static lifetime, so the spans
// seat_table returns stay valid.
constexpr std::array<SeatSlot, 2> kTwoSeats = {{
    {"对", SeatHistory::Opposite, 1},
    {"我", SeatHistory::Self, 2},
}};
constexpr std::array<SeatSlot, 3> kThreeSeats = {{
    {"上", SeatHistory::Previous, 2},
    {"我", SeatHistory::Self, 3},
    {"下", SeatHistory::Next, 4},
}};
// "对" has seat code 0 here and 1 with two players.
constexpr std::array<SeatSlot, 4> kFourSeats = {{
    {"上", SeatHistory::Previous, 2},
    {"对", SeatHistory::Opposite, 0},
    {"我", SeatHistory::Self, 3},
    {"下", SeatHistory::Next, 4},
}};

const std::vector<PlayRecord>& history_of(const GameSnapshot& snapshot, SeatHistory history) {
  switch (history) {
    case SeatHistory::Previous:
      return snapshot.prev_player_history;
    case SeatHistory::Self:
      return snapshot.self_history;
    case SeatHistory::Next:
      return snapshot.next_player_history;
    case SeatHistory::Opposite:
      return snapshot.opposite_player_history;
  }
  // Reached only if the value matches no enumerator; the function must still return a reference to
  // a live vector.
  return snapshot.self_history;
}

// The seat took the bottom cards. The seat code is unsigned and the game state's position
// signed: compared as wide signed numbers so that a negative position matches no seat.
bool is_landlord_seat(const SeatSlot& slot, const GameSnapshot& snapshot) {
  return static_cast<std::int64_t>(slot.position) ==
         static_cast<std::int64_t>(snapshot.landlord_position);
}

std::uint32_t cards_left(std::uint64_t dealt, std::uint64_t played) {
  // The subtraction is unsigned, so playing more than was dealt would wrap to a huge count; it
  // gives 0 instead.
  const std::uint64_t left = played >= dealt ? 0 : dealt - played;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(left, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::span<const SeatSlot> seat_table(std::optional<std::uint32_t> player_count) {
  // An empty optional equals neither number, so an unknown count, like any count other than 2 or
  // 4, gets the three-seat table.
  if (player_count == 2u) return kTwoSeats;
  if (player_count == 4u) return kFourSeats;
  return kThreeSeats;
}

std::span<const SeatSlot> seat_table(const protocol::Rules* rules) {
  // Null rules become an empty optional and so select three seats.
  return seat_table(rules ? std::optional(rules->player_count) : std::nullopt);
}

std::vector<SeatLane> label_only_lanes(std::span<const SeatSlot> table) {
  std::vector<SeatLane> lanes;
  lanes.reserve(table.size());
  // The empty optional marks the card count as unknown, which is different from 0 cards left.
  for (const SeatSlot& slot : table) lanes.push_back(SeatLane{{}, std::nullopt, slot.label});
  return lanes;
}

std::vector<SeatLane> build_seat_lanes(std::span<const SeatSlot> table,
                                       const GameSnapshot& snapshot, const protocol::Rules& rules,
                                       bool counts_known) {
  std::vector<SeatLane> lanes;
  lanes.reserve(table.size());
  for (const SeatSlot& slot : table) {
    SeatLane lane;
    lane.label = slot.label;
    std::uint64_t played = 0;
    for (const PlayRecord& play : history_of(snapshot, slot.history)) {
      played += play.cards.size();
      // A record without cards adds nothing to the total and gets no label, so a lane can hold
      // fewer entries than the seat's history.
      if (!play.cards.empty()) lane.plays.push_back(board::play_label(play.cards));
    }
    // When the counts are not known, cards_left is not assigned, while the plays are still listed.
    if (counts_known) {
      // Only the landlord's seat adds the bottom cards. With hand_count 17 and bottom_count 3, a
      // landlord who has played 5 has 3 + 17 - 5 = 15 left; another seat would have 12.
      const std::uint64_t base = is_landlord_seat(slot, snapshot) ? rules.bottom_count : 0;
      lane.cards_left = cards_left(base + rules.hand_count, played);
    }
    lanes.push_back(std::move(lane));
  }
  return lanes;
}

}  // namespace vantorel::panel
