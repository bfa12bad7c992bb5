/*
 * Checks the tray's rules as plain data, with no window or icon. The menu tests build entries from
 * a status and compare their order, texts and flags, flattened by two helpers; another test pins
 * the ids to their commands. The tooltip tests cover the cut at the unit limit and the decoding of
 * malformed UTF-8. The tables run row by row with non-fatal checks, so one failing row does not
 * hide the rest.
 */
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::tray {
namespace {

using platform::TrayCommand;
using platform::TrayStatus;

// Joins the texts into one line, with "---" for a separator and "|" after each entry, so a single
// comparison covers both order and wording.
std::string texts(const std::vector<TrayMenuEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += (e.separator() ? std::string("---") : e.text) + "|";
  return out;
}

TEST(TrayMenu, ItemsInOrderWithTheirTexts) {
  const auto entries = tray_menu_entries(TrayStatus{.tooltip = "Vantorel · 记牌中 · 桌面"});
  EXPECT_EQ(
      texts(entries),
      "Vantorel · 记牌中 · 桌面|---|显示控制台|隐藏记牌面板\tCtrl+Alt+H|---|侧边吸附|上下吸附|"
      "角落悬浮|---|重新记牌\tCtrl+Alt+R|结束记牌|---|退出|");
  std::vector<int> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int>{0, -1, 1, 2, -1, 3, 4, 5, -1, 6, 7, -1, 8}));
  // With no tooltip in the status, the title falls back to the tray's name.
  EXPECT_EQ(tray_menu_entries(TrayStatus{}).front().text, "Vantorel");
}

// Enabled and checked flags of the items 0..8, in id order.
struct Flags {
  // Both vectors are indexed by item id, not by position in the menu.
  std::vector<bool> enabled;
  std::vector<bool> checked;
};

// Separators must be skipped because their id of -1 would index outside the nine slots. An id
// absent from the menu leaves its flags false. Checkability is tested on the way: it belongs to
// the docking items 3 to 5 and to no other.
Flags flags_of(const std::vector<TrayMenuEntry>& entries) {
  Flags f{std::vector<bool>(9), std::vector<bool>(9)};
  for (const auto& e : entries) {
    if (e.separator()) continue;
    f.enabled[e.id] = e.enabled;
    f.checked[e.id] = e.checked;
    EXPECT_EQ(e.checkable, e.id >= 3 && e.id <= 5) << "item " << e.id;
  }
  return f;
}

TEST(TrayMenu, StatesFollowTheStatus) {
  struct Case {
    TrayStatus status;
    std::string panel_text;
    std::vector<bool> enabled;  // ids 0..8
    std::vector<bool> checked;
  };
  // Without a tracked round, items 2, 6 and 7 are off; the title, item 0, is off in both lists.
  const std::vector<bool> idle{false, true, false, true, true, true, false, false, true};
  const std::vector<bool> tracking{false, true, true, true, true, true, true, true, true};
  const std::vector<bool> none(9, false);
  const Case cases[] = {
      {{}, "隐藏记牌面板\tCtrl+Alt+H", idle, none},
      {{.active = true}, "隐藏记牌面板\tCtrl+Alt+H", tracking, none},
      {{.active = true, .panel_hidden = true}, "显示记牌面板\tCtrl+Alt+H", tracking, none},
      {{.panel_hidden = true, .dock_mode = 0},
       "显示记牌面板\tCtrl+Alt+H",
       idle,
       {false, false, false, true, false, false, false, false, false}},
      {{.active = true, .dock_mode = 1},
       "隐藏记牌面板\tCtrl+Alt+H",
       tracking,
       {false, false, false, false, true, false, false, false, false}},
      {{.dock_mode = 2},
       "隐藏记牌面板\tCtrl+Alt+H",
       idle,
       {false, false, false, false, false, true, false, false, false}},
      // A byte that is no docking style checks nothing.
      {{.dock_mode = 7}, "隐藏记牌面板\tCtrl+Alt+H", idle, none},
  };
  for (const Case& c : cases) {
    // Names the failing row by its status; -1 stands for an unset dock mode.
    SCOPED_TRACE(::testing::Message()
                 << "active " << c.status.active << ", hidden " << c.status.panel_hidden
                 << ", dock " << (c.status.dock_mode ? int(*c.status.dock_mode) : -1));
    const auto entries = tray_menu_entries(c.status);
    // Index 3 is a position, not an id: the title, a separator and the console item come before
    // the panel item. A new entry above it would shift this index.
    EXPECT_EQ(entries[3].text, c.panel_text);
    const Flags f = flags_of(entries);
    EXPECT_EQ(f.enabled, c.enabled);
    EXPECT_EQ(f.checked, c.checked);
  }
}

TEST(TrayMenu, ItemAndHotkeyCommands) {
  const std::pair<int, std::optional<TrayCommand>> items[] = {
      {0, std::nullopt},
      {1, TrayCommand::ShowConsole},
      {2, TrayCommand::TogglePanel},
      {3, TrayCommand::DockSide},
      {4, TrayCommand::DockEdge},
      {5, TrayCommand::DockCorner},
      {6, TrayCommand::ResetRound},
      {7, TrayCommand::EndTracking},
      {8, TrayCommand::Quit},
      {9, std::nullopt},
      {-1, std::nullopt},
  };
  for (const auto& [id, command] : items) EXPECT_EQ(menu_item_command(id), command) << id;

  // Ids 0 and 42 were never handed out by the hotkey list; they show that the default branch takes
  // whatever is not 1 or 2.
  const std::pair<int, TrayCommand> hotkeys[] = {{1, TrayCommand::TogglePanel},
                                                 {2, TrayCommand::ResetRound},
                                                 {3, TrayCommand::ToggleRackOnly},
                                                 {0, TrayCommand::ToggleRackOnly},
                                                 {42, TrayCommand::ToggleRackOnly}};
  for (const auto& [id, command] : hotkeys) EXPECT_EQ(hotkey_command(id), command) << id;
  EXPECT_EQ(tray_hotkeys(), (std::vector<platform::GlobalHotkey>{{1, 'h'}, {2, 'r'}, {3, 'm'}}));
  // The command bytes are what the controller reads.
  EXPECT_EQ(static_cast<int>(TrayCommand::ToggleRackOnly), 9);
  EXPECT_EQ(static_cast<int>(TrayCommand::ResetRound), 6);
}

// Repeats a whole string, since one character here may span several bytes; zero times gives an
// empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TrayTooltip, CutAfter127UnitsWithoutSplittingACharacter) {
  const std::string emoji = "\xF0\x9F\x83\x8F";  // U+1F0CF, a joker card: two UTF-16 units
  struct Case {
    std::string tooltip;
    std::u16string expected;
  };
  // The 200 repeated characters take 600 bytes but 200 units, so that row shows that the cut
  // counts units. The rows of 127 and 128 letters sit on either side of the limit.
  const Case cases[] = {
      {"", u"Vantorel"},
      {"Vantorel · 记牌中 · 第 3 局 · 桌面", u"Vantorel · 记牌中 · 第 3 局 · 桌面"},
      {repeat("牌", 200), std::u16string(127, u'牌')},
      {repeat("a", 127), std::u16string(127, u'a')},
      {repeat("a", 128), std::u16string(127, u'a')},
      // The pair would take units 127 and 128: it is left out whole.
      {repeat("a", 126) + emoji, std::u16string(126, u'a')},
      // The pair takes units 126 and 127: it fits.
      {repeat("a", 125) + emoji + "b", std::u16string(125, u'a') + u"\U0001F0CF"},
  };
  for (const Case& c : cases) {
    const std::u16string shown = tray_tooltip(c.tooltip);
    EXPECT_EQ(shown, c.expected) << c.tooltip;
    EXPECT_LE(shown.size(), kTooltipUnits);
  }
}

TEST(TrayTooltip, Utf8Decoding) {
  struct Case {
    std::string utf8;
    std::u16string expected;
  };
  // The number of U+FFFD shows how far the decoder got before it gave up. In ED A0 80 the second
  // byte is out of range, so ED is replaced alone and the two bytes after it follow one by one:
  // three in all. In E8 AE both bytes fit and merely lack a third, so they count as one. The
  // explicit length of 3 in the last row keeps the text from ending at its embedded zero.
  const Case cases[] = {
      {"abc", u"abc"},
      {"记牌", u"记牌"},
      {"\xF0\x9F\x83\x8F", u"\U0001F0CF"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE8\xAE", u"\uFFFD"},                            // cut short at the end
      {"\xE8\xAE"
       "a",
       u"\uFFFDa"},  // cut short before another character
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_utf16(c.utf8), c.expected);
}

}  // namespace
}  // namespace vantorel::tray
