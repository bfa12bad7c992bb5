/*
 * Turns a tray status into menu entries, maps menu and hotkey ids to commands, and decodes UTF-8
 * into the UTF-16 tooltip. The ids join the parts: those given out by the entry and hotkey lists
 * must match the cases of the two command switches. No state is kept between calls.
 */
#include "tray/tray_menu.h"

#include <cstdint>

namespace vantorel::tray {

using platform::TrayCommand;
using platform::TrayStatus;

std::vector<TrayMenuEntry> tray_menu_entries(const TrayStatus& status) {
  // An empty optional equals no number, so an unset dock mode leaves the three docking items
  // unchecked, as does an unknown value such as 7.
  const auto docked = [&status](std::uint8_t mode) { return status.dock_mode == mode; };
  const std::string title = status.tooltip.empty() ? std::string(kTrayName) : status.tooltip;
  const TrayMenuEntry separator{};
  return {
      {.id = 0, .text = title, .enabled = false},
      separator,
      {.id = 1, .text = "显示控制台", .enabled = true},
      {.id = 2,
       .text = status.panel_hidden ? "显示记牌面板\tCtrl+Alt+H" : "隐藏记牌面板\tCtrl+Alt+H",
       .enabled = status.active},
      separator,
      {.id = 3, .text = "侧边吸附", .enabled = true, .checkable = true, .checked = docked(0)},
      {.id = 4, .text = "上下吸附", .enabled = true, .checkable = true, .checked = docked(1)},
      {.id = 5, .text = "角落悬浮", .enabled = true, .checkable = true, .checked = docked(2)},
      separator,
      {.id = 6, .text = "重新记牌\tCtrl+Alt+R", .enabled = status.active},
      {.id = 7, .text = "结束记牌", .enabled = status.active},
      separator,
      {.id = 8, .text = "退出", .enabled = true},
  };
}

std::optional<TrayCommand> menu_item_command(int id) {
  switch (id) {
    case 1:
      return TrayCommand::ShowConsole;
    case 2:
      return TrayCommand::TogglePanel;
    case 3:
      return TrayCommand::DockSide;
    case 4:
      return TrayCommand::DockEdge;
    case 5:
      return TrayCommand::DockCorner;
    case 6:
      return TrayCommand::ResetRound;
    case 7:
      return TrayCommand::EndTracking;
    case 8:
      return TrayCommand::Quit;
    default:
      return std::nullopt;
  }
}

std::vector<platform::GlobalHotkey> tray_hotkeys() { return {{1, 'h'}, {2, 'r'}, {3, 'm'}}; }

TrayCommand hotkey_command(int id) {
  switch (id) {
    case 1:
      return TrayCommand::TogglePanel;
    case 2:
      return TrayCommand::ResetRound;
    default:
      return TrayCommand::ToggleRackOnly;
  }
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // One reservation is enough: one to three bytes give one unit, four bytes give two, and a bad
  // sequence gives one unit for at least one byte.
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < n) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    // The range the second byte must fall in rules out overlong forms, surrogates and values
    // above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the replacement branch,
    // as stray continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // Take the continuation bytes that fit; a sequence cut short counts as one bad character.
    std::size_t taken = 1;
    bool good = true;
    for (; taken < length; ++taken) {
      if (i + taken >= n) {
        good = false;
        break;
      }
      const unsigned char next = byte(i + taken);
      const unsigned char lo = taken == 1 ? low : 0x80;
      const unsigned char hi = taken == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        good = false;
        break;
      }
      // For E8 AE B0 the code grows from 0x8 to 0x22E to 0x8BB0.
      code = (code << 6) | (next & 0x3F);
    }
    // A byte that did not fit is not counted in taken, so it is read again as a lead: E8 AE 61
    // gives U+FFFD and then "a". Since taken starts at 1, the loop always advances.
    i += taken;
    if (!good) {
      out.push_back(u'\uFFFD');
    } else if (code < 0x10000) {
      out.push_back(static_cast<char16_t>(code));
    } else {
      // U+1F0CF becomes 0xF0CF here; its upper bits 0x3C and lower bits 0xCF give the pair D83C
      // DCCF.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return out;
}

std::u16string tray_tooltip(std::string_view tooltip) {
  std::u16string text = utf8_to_utf16(tooltip.empty() ? kTrayName : tooltip);
  // The limit counts UTF-16 units, not bytes, so the text is decoded before it is measured.
  if (text.size() > kTooltipUnits) {
    std::size_t cut = kTooltipUnits;
    // The last unit kept would be the first half of a pair: leave the pair out.
    if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    text.resize(cut);
  }
  return text;
}

}  // namespace vantorel::tray
