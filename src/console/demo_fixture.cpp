/*
 * Builds the demonstration's fixed data from literals on each call, sharing no state between
 * calls. Cards are written as kind numbers that start at 0 for a 3, so 5 is an 8 and 11 is an ace;
 * an empty card list is a pass. The two small helpers turn such lists into the play records and
 * advice items that the public functions put together.
 */
#include "console/demo_fixture.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vantorel::console {

namespace {

std::vector<tracking::PlayRecord> plays(
    std::initializer_list<std::initializer_list<std::int32_t>> cards) {
  std::vector<tracking::PlayRecord> out;
  // Each inner list becomes one record, in the order given. An empty list still adds a record, so
  // a pass keeps its place in the sequence of turns.
  for (auto play : cards) out.push_back({std::vector<std::int32_t>(play), 0});
  return out;
}

tracking::AiAdviceItem play(std::vector<std::uint8_t> cards, std::uint32_t win_ppm) {
  // The rate is in parts per million: 624000 is 0.624, or 62.4 %.
  return {tracking::AiAdviceItem::Play{std::move(cards), win_ppm}};
}

}  // namespace

control::AccountRecord demo_account_fixture() {
  control::AccountRecord record;
  record.phone = "13800000000";
  record.user_id = "10001";
  return record;
}

tracking::GameSnapshot demo_snapshot_fixture() {
  tracking::GameSnapshot s;
  s.hand_cards.assign(17, 0);
  // 33, 8, JJJ5, pass, A
  s.prev_player_history = plays({{0, 0}, {5}, {8, 8, 8, 2}, {}, {11}});
  // 99, Q, pass, 2
  s.self_history = plays({{6, 6}, {9}, {}, {12}});
  // 4, 1010, KKK7, 5, 99, J, QQ
  s.next_player_history = plays({{1}, {7, 7}, {10, 10, 10, 4}, {2}, {6, 6}, {8}, {9, 9}});
  const std::uint32_t remaining[15] = {1, 4, 4, 4, 0, 0, 2, 4, 1, 4, 1, 4, 3, 1, 1};
  // The array index is the card kind, so remaining[12] = 3 is stored as {12, 3}. Kinds with
  // nothing left, such as 4 and 5, are listed too.
  for (std::int32_t kind = 0; kind < 15; ++kind)
    s.remaining_cards.push_back({kind, remaining[kind]});
  s.game_count = 3;
  s.reset_version = 0;
  s.landlord_position = 2;
  s.bid_order = 0;
  s.self_dizhu_position = 0;
  s.status = 3;
  s.need_operate = false;
  return s;
}

tracking::AiAdviceState demo_advice_fixture() {
  return {tracking::AiAdviceState::Items{{
      play({9, 9, 9, 1}, 624000),
      play({11}, 571000),
      play({}, 498000),
  }}};
}

}  // namespace vantorel::console
