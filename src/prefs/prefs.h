#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/ai_rules.h"
#include "protocol/selection.h"

namespace vantorel::prefs {

using protocol::Custom;
using protocol::Selection;

// How the panel docks: beside the table window, above or below it, or floating at its corner.
enum class PanelStyle : std::uint8_t { Side, Edge, Corner };

// A placement within a style. Side: First right, Second left. Edge: First above, Second below.
// Corner: First top-right, Second bottom-right. Auto lets the dock choose.
enum class PanelPlace : std::uint8_t { Auto, First, Second };

// Where the AI strip sits: over the middle of the table, or compact at its right edge.
enum class AiPosition : std::uint8_t { Center, Right };

using FloatPair = std::pair<float, float>;

// The user's settings, kept in prefs.json. The field order is the order of the file's keys.
struct Prefs {
  std::uint32_t version = 1;
  std::vector<std::string> favorites = {"斗地主", "跑得快", "自定义"};
  Selection selection = Selection::for_game("斗地主");
  std::map<std::string, Selection> remembered;
  PanelStyle style = PanelStyle::Side;
  PanelPlace side_place = PanelPlace::Auto;
  PanelPlace edge_place = PanelPlace::Auto;
  PanelPlace corner_place = PanelPlace::Second;
  float side_width = 300.0f;
  float edge_height = 84.0f;
  float corner_lanes = 400.0f;
  FloatPair corner_offset = {12.0f, 12.0f};
  FloatPair corner_offset_bottom = {12.0f, 52.0f};
  float opacity = 0.92f;
  float corner_scale = 0.8f;
  bool fade_on_hover = true;
  bool corner_rack_only = false;
  bool hide_finished = false;
  bool collapse_when_no_room = false;
  bool edge_collapse_when_no_room = false;
  std::optional<std::string> account_label;
  bool ai_enabled = false;
  AiPosition ai_position = AiPosition::Center;
  std::map<std::string, bool> ai_rules;  // ordered by key, byte order

  // `Prefs::default`: the record of defaults.
  static Prefs defaults() { return Prefs{}; }

  // Brings every field within its bounds, repairs the favourites and the selections.
  void normalize();

  // Gives each float that is NaN or infinite the value `normalize` would give it (an infinity
  // its nearer bound, NaN the lower one) and leaves every other field as it is.
  void make_numbers_finite();
  [[nodiscard]] bool numbers_are_finite() const;

  // The stored switch for `rule_key`, else on for the five keys that default to on.
  [[nodiscard]] bool ai_rule_enabled(std::string_view rule_key) const;

  // Remembers the current selection under its game and selects `game`'s remembered selection, or
  // its default. Neither repairs nor saves.
  void switch_game(std::string_view game);

  // Reads prefs.json (see prefs_file.h). Never fails: problems give the normalised defaults.
  static Prefs load();

  // Writes the record to prefs.json as it is (a float that is not finite as normalising makes
  // it, since JSON has no form for it); a failure is one line on standard error.
  void save() const;

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// The round's AI rule list with the switches of these preferences.
std::optional<protocol::AiRuleList> ai_rule_list(const protocol::Profile& profile,
                                                 const Prefs& prefs);

}  // namespace vantorel::prefs
