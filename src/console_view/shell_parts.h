#pragma once

// The pieces the console root and the main page are put together from, and the rules they share.

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "ui/element.h"
#include "widgets/start_button.h"

namespace vantorel::console_view {

using console::Console;
using ConsoleContext = ui::Context<console::Console>;

// A modal layer is open over the window (the login view, the rules dialog or the update dialog):
// the chips, tiles, links and the start button beneath it take no clicks and no tab stops.
bool overlay_open(const Console& console);
// The update dialog is drawn: asked for, and the update flow has something to show.
bool update_dialog_shown(const Console& console);

// The large shadow of the console's menus and dialogs.
std::vector<ui::BoxShadow> large_shadow();
// A layer's backdrop over the whole window (title bar included) that takes every pointer event;
// `dimmed` darkens the window and centres the layer's content.
ui::Element backdrop(bool dimmed);

// Tab indexes of the window's own controls (the pages' run below 60).
inline constexpr int kStartTabIndex = 60;
inline constexpr int kSettingsTabIndex = 71;
inline constexpr int kAccountTabIndex = 72;

ui::Element render_title_bar(Console& console, ConsoleContext& cx);
ui::Element render_account_layer(Console& console, ConsoleContext& cx);
ui::Element render_rules_layer(Console& console, ConsoleContext& cx);
ui::Element render_update_layer(Console& console, ConsoleContext& cx);
ui::Element render_login_layer(Console& console);

// The tracking status card (left column of the main page while a round runs).
ui::Element render_status_card(Console& console, ConsoleContext& cx);
// The AI section under the game picker, or nothing when it is not shown (also not while fading
// out of a selection that no longer offers AI advice).
std::optional<ui::Element> render_ai_section(Console& console, ConsoleContext& cx);
// The hotkey reminder at the foot of the status card.
ui::Element render_shortcut_block();
ui::Element render_idle_footer(Console& console, ConsoleContext& cx);
ui::Element render_tracking_footer(ConsoleContext& cx);

// What the start button offers now.
widgets::StartButtonState start_state(const Console& console);
// The idle footer's second line: its text (empty for none) and colour (0xRRGGBB).
struct HintLine {
  std::string text;
  std::uint32_t color = 0;
};
HintLine start_hint(const Console& console, widgets::StartButtonState state);

// Whole minutes since the round started at render time; 0 without a start or when the clock
// reads earlier than the start.
std::uint64_t elapsed_minutes(const Console& console, ui::Instant now);

}  // namespace vantorel::console_view
