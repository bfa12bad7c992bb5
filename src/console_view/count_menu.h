#pragma once

// The hand-count menu of the custom deck editor: a small floating panel beside a chip or dropdown
// listing the numbers its count may take. What it lists and where it stands are plain functions of
// the deck and the chip's bounds, so they can be checked without drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console_records.h"
#include "protocol/selection.h"
#include "ui/geometry.h"

namespace vantorel::console_view {

// The most numbers the hand menu lists, whatever hand an edited settings file holds: every card of
// two full decks.
inline constexpr std::uint32_t kHandMenuCeiling = 108;

// Cards each player can get from the deck once the bottom is set aside: (sum of counts - bottom,
// 0 when the bottom is larger) / players (0 players count as 1), at least 1 and at most 54.
std::uint32_t cards_per_player_bound(const protocol::Custom& custom, std::uint32_t people);

// The card kind's label on chips and in menu titles: "3" .. "2", "小", "大".
std::string card_kind_label(std::uint8_t kind);

// What the menu shows for one count of the deck.
struct CountMenuContent {
  std::string title;
  // The numbers offered, ascending, each with its label ("不用" for 0 of a card kind).
  std::vector<std::uint32_t> numbers;
  std::vector<std::string> labels;
  std::optional<std::uint32_t> selected;
  // The hand menu's automatic choice: its number of cards, shown only for the hand.
  std::optional<std::uint32_t> auto_cards;
  bool auto_selected = false;
  std::size_t columns = 1;
  // Animation keys of the options are "count:option:" + key_part + ":" + number.
  std::string key_part;

  std::size_t rows() const { return (numbers.size() + columns - 1) / columns; }
  // The width given to the menu and the height it takes.
  float width() const;
  float height() const;
};

CountMenuContent count_menu_content(console::CountTarget target, const protocol::Selection& sel);

// Where the menu stands beside its chip, in window coordinates.
struct CountMenuPlace {
  float x = 0;
  float y = 0;
  // The chip's centre: where the arrow points.
  float arrow_x = 0;
  bool above = false;
};

// Centred under (or over) the chip and kept 8 px inside the viewport. The hand and bottom menus
// open above their dropdowns; a card kind's menu opens below unless it would leave the window.
// A menu that would leave the window at the top opens below when it fits there, else it is kept
// 8 px from the top.
CountMenuPlace place_count_menu(console::CountTarget target, const ui::Bounds& anchor,
                                ui::Size viewport, float width, float height);

// The arrow's left offset inside the menu: under the chip's centre, kept 10 px from the menu's
// left edge and 24 px from its right edge.
float count_menu_arrow_left(float arrow_x, float menu_x, float width);

// Removes the menu's opacity, position and arrow animations, so a menu opened afresh shows up at
// its place.
void forget_count_menu_animations();

}  // namespace vantorel::console_view
