#pragma once

// The rows of the game picker's options tray: the decks, the player count, the rule option, the
// custom deck editor with its 15 card-kind chips and its hand and bottom dropdowns, and the line
// that says why the selection cannot be tracked.

#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/console_records.h"
#include "protocol/selection.h"
#include "ui/element.h"

namespace vantorel::console_view {

// What the tray hands its rows each frame.
struct TrayRowsInput {
  // The selection the tray shows: the current one, or the kept copy while the tray fades out.
  const protocol::Selection& selection;
  // The tray is shown, not fading out.
  bool shown = false;
  // The login view, the rules dialog or the update dialog is open.
  bool overlay_open = false;
};

// A text that slides up 5 px and fades in whenever it changes (animation key `key`).
ui::Element animated_text(const std::string& key, std::string text);

// A row 32 high: the label at its natural width, then the control in a box that takes the rest.
ui::Element editor_row(std::string label, ui::Element control);

// The custom deck's summary: "共 " + the card total + " 张", and the cards that are not dealt when
// the deck holds more than the hands and the bottom take.
std::string custom_pool_text(const protocol::Selection& selection);

// The hand dropdown's text: the hand + " 张 · 自动" while it follows the deck, else + " 张".
std::string hand_dropdown_text(const protocol::Custom& custom);

// The card kind shown at chip grid position 0..14: 大 小 2 A K / Q J 10 9 8 / 7 6 5 4 3.
inline std::uint8_t chip_kind_at(std::size_t position) {
  return static_cast<std::uint8_t>(14 - position);
}

// An invisible element over its parent that keeps the parent's window bounds in the controller's
// cell for `target`, for the count menu to stand beside. A move of more than half a pixel redraws
// the console, so an open menu follows its chip.
ui::Element count_anchor_probe(console::Console& c, console::CountTarget target,
                               ui::Context<console::Console>& cx);

// The editor of the custom deck (the game "自定义").
ui::Element render_custom_editor(console::Console& c, const TrayRowsInput& in,
                                 ui::Context<console::Console>& cx);

// Every row of the tray, top to bottom, in one column.
ui::Element render_tray_rows(console::Console& c, const TrayRowsInput& in,
                             ui::Context<console::Console>& cx);

}  // namespace vantorel::console_view
