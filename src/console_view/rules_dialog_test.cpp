// The AI rules dialog: its tiles per game, the presets, and that only saving reaches the
// preferences.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "console_view/testing/console_view_harness.h"

namespace vantorel::console_view {
namespace {

using console::Console;
using testing::texts_under;
using testing::ViewHarness;

// Brings the window to an open rules dialog. The selection is set before the click because the
// dialog takes its title and groups from the selected game in the preferences.
void open_for(ViewHarness& v, const std::string& game) {
  v.start();
  v.log_in();
  v.act([&](Console& c, auto& cx) {
    c.prefs.selection = protocol::Selection::for_game(game);
    c.on_ai_rules_click(game, cx);
  });
}

// The tile ids of the dialog with their labels and whether each is shown selected.
struct Tile {
  std::string id;
  std::string label;
  bool selected;
  // Memberwise equality lets one EXPECT_EQ compare a whole dialog: ids, labels, selection and
  // order.
  friend bool operator==(const Tile&, const Tile&) = default;
};
// Walks the tree depth first, a node before its children, so the tiles come out in the order they
// were added. Whether a tile is selected is read from its drawn background colour, not from the
// console's state.
void collect_tiles(const ui::ElementNode& n, std::vector<Tile>& out) {
  // The digit test keeps out other ids with the same start: "rules-cancel" has an 's' at index 4.
  // The size test comes first so that index 4 exists.
  if (n.id.starts_with("rule") && n.id.size() > 4 && std::isdigit(n.id[4]))
    out.push_back(
        {n.id, texts_under(n), widgets::testing::hex(n.frame.style.background.color) == "#37352F"});
  for (const ui::Element& c : n.children) collect_tiles(c.node(), out);
}
// Gives an empty list when no dialog is drawn, so a closed dialog shows up as a mismatch and not
// as a crash.
std::vector<Tile> tiles(ViewHarness& v) {
  std::vector<Tile> out;
  if (ui::ElementNode* d = v.find("rules-dialog")) collect_tiles(*d, out);
  return out;
}
std::vector<std::string> selected_labels(ViewHarness& v) {
  std::vector<std::string> out;
  for (const Tile& t : tiles(v))
    if (t.selected) out.push_back(t.label);
  return out;
}

TEST(RulesDialog, TilesFollowTheGamesGroupsWithDefaults) {
  struct Case {
    std::string game;
    bool presets;
    std::vector<Tile> tiles;
  };
  // The ids jump where a new group starts: six rules in the first group give rule0 to rule5, then
  // the second starts at rule16 and the third at rule32.
  const std::vector<Case> cases = {
      {"斗地主", false, {{"rule0", "允许三带一对", true}, {"rule1", "允许四带二", true}}},
      {"跑得快",
       true,
       {{"rule0", "三不带", false},
        {"rule1", "三带一", false},
        {"rule2", "三带二", true},
        {"rule3", "三带一对", false},
        {"rule4", "飞机不带翅膀", false},
        {"rule5", "飞机带翅膀", true},
        {"rule16", "四带二", false},
        {"rule17", "四带三", true},
        {"rule18", "四带三算炸弹", false},
        {"rule32", "允许不出", false},
        {"rule33", "AAA算炸弹", false}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.game);
    // A fresh harness for each game keeps one game's selection and edits out of the next case.
    ViewHarness v;
    open_for(v, k.game);
    EXPECT_EQ(tiles(v), k.tiles);
    EXPECT_EQ(v.has("preset-classic"), k.presets);
    EXPECT_EQ(v.has("preset-all"), k.presets);
    ui::ElementNode* dialog = v.find("rules-dialog");
    // An ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(texts_under(dialog->children.at(0).node()), k.game + "规则");
    EXPECT_EQ(dialog->frame.bounds.size.width, 380);
  }
}

TEST(RulesDialog, PresetsSetTheTilesWithoutSaving) {
  ViewHarness v;
  open_for(v, "跑得快");
  // Saves are compared with this count, so any made while starting and logging in do not matter.
  const std::size_t saves = v.h.world.prefs->saves.size();
  ASSERT_TRUE(v.h.t.click(v.w(), "preset-all"));
  // All the tiles are on: 6 + 3 + 2 = 11. Toggling rule33 then leaves 10.
  EXPECT_EQ(selected_labels(v).size(), 11u);
  ASSERT_TRUE(v.h.t.click(v.w(), "rule33"));
  EXPECT_EQ(selected_labels(v).size(), 10u);
  ASSERT_TRUE(v.h.t.click(v.w(), "preset-classic"));
  // The classic preset replaces the whole working copy: coming from ten selected tiles, just its
  // own three remain.
  EXPECT_EQ(selected_labels(v), (std::vector<std::string>{"三带二", "飞机带翅膀", "四带三"}));
  EXPECT_EQ(v.h.world.prefs->saves.size(), saves);
}

TEST(RulesDialog, CancelLeavesThePreferencesAndSaveStoresEveryKeyOfTheGame) {
  ViewHarness v;
  open_for(v, "跑得快");
  v.act([](Console& c, auto& cx) {
    // Saving must keep this entry although the dialog shows no tile for it; the last check of the
    // test reads it back.
    c.prefs.ai_rules["dou_4_2"] = false;  // another game's switch
    cx.notify();
  });
  // A copy, because a reference would follow later changes and make the comparison after
  // cancelling meaningless.
  const prefs::Prefs before = v.c().prefs;
  const std::size_t saves = v.h.world.prefs->saves.size();
  ASSERT_TRUE(v.h.t.click(v.w(), "rules-dialog/rule0"));
  ASSERT_TRUE(v.h.t.click(v.w(), "rules-cancel"));
  EXPECT_FALSE(v.has("rules-dialog"));
  EXPECT_EQ(v.c().prefs.ai_rules, before.ai_rules);
  EXPECT_EQ(v.h.world.prefs->saves.size(), saves);

  // Opened again, it shows the stored values; saved unchanged, every key becomes stored.
  v.act([](Console& c, auto& cx) { c.on_ai_rules_click("跑得快", cx); });
  // This tile was switched on before the cancel, so finding it off shows that the dropped edit did
  // not come back.
  EXPECT_FALSE(tiles(v).at(0).selected);
  ASSERT_TRUE(v.h.t.click(v.w(), "rules-save"));
  EXPECT_FALSE(v.has("rules-dialog"));
  ASSERT_EQ(v.h.world.prefs->saves.size(), saves + 1);
  const auto& stored = v.h.world.prefs->stored.ai_rules;
  // One key for each of the game's eleven tiles, including those that were never clicked.
  for (const char* key :
       {"pao_3", "pao_3_1", "pao_3_2", "pao_3_pair", "pao_serial_triple", "pao_serial_3_2",
        "pao_4_2", "pao_4_3", "pao_4_3_is_bomb", "pao_pass", "pao_aaa_bomb"})
    EXPECT_TRUE(stored.contains(key)) << key;
  EXPECT_EQ(stored.at("pao_3_2"), true);
  EXPECT_EQ(stored.at("pao_3"), false);
  EXPECT_EQ(stored.at("dou_4_2"), false);
}

TEST(RulesDialog, NeitherEscapeNorTheBackdropClosesIt) {
  ViewHarness v;
  open_for(v, "斗地主");
  EXPECT_TRUE(v.h.t.key(v.w(), "escape"));
  EXPECT_TRUE(v.h.t.mouse_down(v.w(), "rules-backdrop"));
  EXPECT_TRUE(v.has("rules-dialog"));
  // Checks the working copy as well as the drawing, since rendering the dialog dereferences it.
  EXPECT_TRUE(v.c().rules_edit.has_value());
}

}  // namespace
}  // namespace vantorel::console_view
