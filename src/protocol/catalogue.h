#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantorel::protocol {

// The games of the picker, in its order. Names are compared byte for byte as UTF-8.
inline constexpr std::array<std::string_view, 12> GAME_NAMES = {
    "斗地主", "跑得快", "掼蛋",   "510K", "双扣",   "A3纸牌",
    "刨幺",   "三代",   "三打一", "挖坑", "锄大地", "自定义",
};

inline constexpr std::string_view kDouDizhu = "斗地主";
inline constexpr std::string_view kPaoDeKuai = "跑得快";
inline constexpr std::string_view kCustomGame = "自定义";

bool is_known_game(std::string_view game);

// The player counts a game allows, ascending; never empty (4 for any name not listed).
std::vector<std::uint32_t> allowed_player_counts(std::string_view game);

// The rule option labels of a game at a player count; the first is the default. May be empty.
std::vector<std::string_view> rule_options(std::string_view game, std::uint32_t people);

}  // namespace vantorel::protocol
