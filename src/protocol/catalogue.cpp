/*
 * Matches a game name exactly and builds a fresh list of player counts or rule labels, with a
 * fallback for names it does not know.
 */
#include "protocol/catalogue.h"

#include <algorithm>

namespace vantorel::protocol {

bool is_known_game(std::string_view game) {
  return std::find(GAME_NAMES.begin(), GAME_NAMES.end(), game) != GAME_NAMES.end();
}

std::vector<std::uint32_t> allowed_player_counts(std::string_view game) {
  if (game == kDouDizhu || game == kCustomGame) return {2, 3, 4};
  if (game == kPaoDeKuai) return {2, 3};
  if (game == "三代" || game == "挖坑") return {3};
  return {4};
}

std::vector<std::string_view> rule_options(std::string_view game, std::uint32_t people) {
  if (game == kPaoDeKuai) return {"16张", "15张"};
  if (game == kDouDizhu) {
    if (people == 2) return {"默认", "无 34"};
    // Four players match neither case and get the empty list below.
    if (people == 3) return {"默认", "无 345", "临汾玩法"};
  }
  return {};
}

}  // namespace vantorel::protocol
