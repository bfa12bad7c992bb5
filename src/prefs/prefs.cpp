#include "prefs/prefs.h"

#include <algorithm>
#include <array>

#include "protocol/catalogue.h"

namespace vantorel::prefs {

namespace {

constexpr std::array<std::string_view, 3> kDefaultFavorites = {"斗地主", "跑得快", "自定义"};
constexpr std::array<std::string_view, 5> kRulesOnByDefault = {"dou_3_2", "dou_4_2", "pao_3_2",
                                                               "pao_4_3", "pao_serial_3_2"};

// std::clamp with a NaN input gives NaN back; a stored NaN would then pass every later
// comparison unchanged, so it takes the lower bound instead.
float clamp_float(float value, float low, float high) {
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

void repair_favorites(std::vector<std::string>& favorites) {
  std::erase_if(favorites, [](const std::string& name) { return !protocol::is_known_game(name); });
  if (favorites.size() >= 3) {
    favorites.resize(3);
    return;
  }
  for (std::string_view name : kDefaultFavorites) {
    if (favorites.size() >= 3) break;
    if (std::find(favorites.begin(), favorites.end(), name) == favorites.end()) {
      favorites.emplace_back(name);
    }
  }
}

}  // namespace

void Prefs::normalize() {
  side_width = clamp_float(side_width, 260.0f, 360.0f);
  edge_height = clamp_float(edge_height, 72.0f, 120.0f);
  corner_lanes = clamp_float(corner_lanes, 160.0f, 560.0f);
  opacity = clamp_float(opacity, 0.6f, 1.0f);
  corner_scale = clamp_float(corner_scale, 0.6f, 1.0f);
  for (FloatPair* offset : {&corner_offset, &corner_offset_bottom}) {
    offset->first = clamp_float(offset->first, 0.0f, 4000.0f);
    offset->second = clamp_float(offset->second, 0.0f, 4000.0f);
  }
  repair_favorites(favorites);
  selection = selection.sanitized();
  for (auto& entry : remembered) entry.second = entry.second.sanitized();
}

bool Prefs::ai_rule_enabled(std::string_view rule_key) const {
  if (const auto stored = ai_rules.find(std::string(rule_key)); stored != ai_rules.end()) {
    return stored->second;
  }
  return std::find(kRulesOnByDefault.begin(), kRulesOnByDefault.end(), rule_key) !=
         kRulesOnByDefault.end();
}

void Prefs::switch_game(std::string_view game) {
  remembered.insert_or_assign(selection.game, selection);
  if (const auto entry = remembered.find(std::string(game)); entry != remembered.end()) {
    selection = entry->second;
  } else {
    selection = Selection::for_game(game);
  }
}

std::optional<protocol::AiRuleList> ai_rule_list(const protocol::Profile& profile,
                                                 const Prefs& prefs) {
  return protocol::ai_rule_list(
      profile, [&prefs](std::string_view key) { return prefs.ai_rule_enabled(key); });
}

}  // namespace vantorel::prefs
