/*
 * Keeps a settings record within its limits and answers questions about it. One table of float
 * fields with their bounds, walked together with the two corner offsets, serves clamping, the
 * repair of non-finite numbers and the finiteness check, so these three cover the same fields.
 * Normalising also repairs the favourites and sanitises the selections, while switching games
 * moves selections through the remembered map without checking them.
 */
#include "prefs/prefs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "protocol/catalogue.h"

namespace vantorel::prefs {

namespace {

constexpr std::array<std::string_view, 3> kDefaultFavorites = {"斗地主", "跑得快", "自定义"};
constexpr std::array<std::string_view, 5> kRulesOnByDefault = {"dou_3_2", "dou_4_2", "pao_3_2",
                                                               "pao_4_3", "pao_serial_3_2"};

// std::clamp with a NaN input gives NaN back; a stored NaN would then pass every later
// comparison unchanged, so it takes the lower bound instead.
float clamp_float(float value, float low, float high) {
  // Written as a negated `>=` because a comparison with NaN is false: `value < low` would let NaN
  // through.
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

void repair_favorites(std::vector<std::string>& favorites) {
  // Unknown names go first, so that they cannot take one of the three places from a known one.
  std::erase_if(favorites, [](const std::string& name) { return !protocol::is_known_game(name); });
  if (favorites.size() >= 3) {
    favorites.resize(3);
    return;
  }
  // Three defaults are enough to fill the list: each one skipped is already in it. Starting from
  // {"跑得快"}, the loop adds "斗地主", passes over "跑得快" and adds "自定义".
  for (std::string_view name : kDefaultFavorites) {
    if (favorites.size() >= 3) break;
    if (std::find(favorites.begin(), favorites.end(), name) == favorites.end()) {
      favorites.emplace_back(name);
    }
  }
}

struct FloatBounds {
  float Prefs::*field;
  float low;
  float high;
};

// The float fields in the order normalising clamps them; the offsets follow.
constexpr std::array<FloatBounds, 5> kFloatBounds = {{
    {&Prefs::side_width, 260.0f, 360.0f},
    {&Prefs::edge_height, 72.0f, 120.0f},
    {&Prefs::corner_lanes, 160.0f, 560.0f},
    {&Prefs::opacity, 0.6f, 1.0f},
    {&Prefs::corner_scale, 0.6f, 1.0f},
}};
constexpr float kOffsetLow = 0.0f;
constexpr float kOffsetHigh = 4000.0f;

// Applies `step(value, low, high)` to every float of the record, in clamping order.
template <class P, class Step>
void for_each_float(P& prefs, Step step) {
  // `P` may be const, in which case the step receives const floats; that lets the read-only check
  // share this walk.
  for (const FloatBounds& bounds : kFloatBounds) {
    step(prefs.*bounds.field, bounds.low, bounds.high);
  }
  for (auto* offset : {&prefs.corner_offset, &prefs.corner_offset_bottom}) {
    step(offset->first, kOffsetLow, kOffsetHigh);
    step(offset->second, kOffsetLow, kOffsetHigh);
  }
}

}  // namespace

void Prefs::normalize() {
  for_each_float(
      *this, [](float& value, float low, float high) { value = clamp_float(value, low, high); });
  repair_favorites(favorites);
  selection = selection.sanitized();
  // Only the values are sanitised; the game names that serve as keys stay as they are.
  for (auto& entry : remembered) entry.second = entry.second.sanitized();
}

void Prefs::make_numbers_finite() {
  for_each_float(*this, [](float& value, float low, float high) {
    // A finite value out of bounds is kept: an opacity of 5 stays 5, while positive infinity
    // becomes 1 and NaN 0.6.
    if (!std::isfinite(value)) value = clamp_float(value, low, high);
  });
}

bool Prefs::numbers_are_finite() const {
  bool finite = true;
  for_each_float(*this,
                 [&](float value, float, float) { finite = finite && std::isfinite(value); });
  return finite;
}

bool Prefs::ai_rule_enabled(std::string_view rule_key) const {
  // A stored switch wins even when it is off: "dou_3_2" stored as false gives false, and only its
  // absence gives the default, true.
  if (const auto stored = ai_rules.find(std::string(rule_key)); stored != ai_rules.end()) {
    return stored->second;
  }
  return std::find(kRulesOnByDefault.begin(), kRulesOnByDefault.end(), rule_key) !=
         kRulesOnByDefault.end();
}

void Prefs::switch_game(std::string_view game) {
  // Stored before the lookup, so switching to the game already selected finds this very entry and
  // changes nothing.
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
