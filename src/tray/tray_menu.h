#pragma once

// What the tray shows, worked out from its status: the menu's items with their texts and states,
// the tooltip, and which command each menu item and hotkey sends. Free of any toolkit, so the
// rules are tested on their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/global_hotkeys.h"
#include "platform/tray.h"

namespace vantorel::tray {

// The icon's name when there is no tooltip, the menu's title then, and the tray's object name.
inline constexpr std::string_view kTrayName = "Vantorel";

// The most UTF-16 units a tooltip shows.
inline constexpr std::size_t kTooltipUnits = 127;

struct TrayMenuEntry {
  // 0 the title, 1..8 the items that send a command, -1 a separator.
  int id = -1;
  // UTF-8, exactly as shown; what follows a tab is the key hint, drawn right-aligned.
  std::string text{};
  bool enabled = false;
  bool checkable = false;
  bool checked = false;

  bool separator() const { return id < 0; }
  friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// The menu, top to bottom: the title (grayed), "显示控制台", the panel's show/hide item, the three
// docking styles (the current one checked), "重新记牌", "结束记牌" and "退出", with separators. The
// panel and round items are grayed unless a round is tracked.
std::vector<TrayMenuEntry> tray_menu_entries(const platform::TrayStatus& status);

// The command menu item `id` sends (1 → ShowConsole, 2 → TogglePanel, 3..5 → the docking styles,
// 6 → ResetRound, 7 → EndTracking, 8 → Quit); none for the title and unknown ids.
std::optional<platform::TrayCommand> menu_item_command(int id);

// The three hotkeys: 1 Ctrl+Alt+H, 2 Ctrl+Alt+R, 3 Ctrl+Alt+M.
std::vector<platform::GlobalHotkey> tray_hotkeys();

// The command a hotkey sends: 1 → TogglePanel, 2 → ResetRound, any other id → ToggleRackOnly.
platform::TrayCommand hotkey_command(int id);

// The tooltip the icon shows, as UTF-16: the status's tooltip, or "Vantorel" when it is empty,
// cut after 127 units. A character outside the Basic Multilingual Plane whose two units would
// straddle the cut is left out whole rather than split. Malformed UTF-8 shows as U+FFFD.
std::u16string tray_tooltip(std::string_view tooltip);

// UTF-8 to UTF-16; each malformed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace vantorel::tray
