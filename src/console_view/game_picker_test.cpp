// The game picker drawn from a real controller: where the tiles stand, how the catalogue opens and
// closes, which games get the options tray, and that nothing under an open dialog reacts.

#include "console_view/game_picker.h"

#include <gtest/gtest.h>

#include <chrono>

#include "console_view/testing/picker_states.h"
#include "console_view/testing/tree.h"
#include "protocol/catalogue.h"
#include "widgets/animations.h"

namespace vantorel::console_view {
namespace {

using namespace std::chrono_literals;
using testing::PickerFixture;

// The picker's content box in the test root: the card at (20, 54), its border and padding.
constexpr float kContentLeft = 35;

// Each case feeds favourites and the show_all flag to tile_places and checks both the number of
// visible tiles and the exact place of chosen games. Hidden games get positions too: with three
// favourites and the catalogue closed, 掼蛋 is not visible yet already holds position 3, the place
// it takes when the catalogue opens.
TEST(TilePlaces, FavouritesComeFirstAndTheRestFollowInCatalogueOrder) {
  struct Case {
    std::vector<std::string> favorites;
    bool show_all;
    std::size_t visible;
    // Expected (game, position, visible) for the games checked.
    std::vector<std::tuple<std::string, std::size_t, bool>> expect;
  };
  // Favourites take positions in the order of the list, and the remaining games fill up from
  // there. With 挖坑, 自定义 and 斗地主 as favourites, 跑得快 is the first of the others and gets 3, 三打一 gets
  // 10, and 锄大地 moves up to 11 because 挖坑 before it has left the sequence. An unknown favourite
  // still shifts the others: 斗地主 then stands at 1, not 0.
  const std::vector<Case> cases = {
      {{"斗地主", "跑得快", "自定义"},
       false,
       3,
       {{"斗地主", 0, true}, {"跑得快", 1, true}, {"自定义", 2, true}, {"掼蛋", 3, false}}},
      {{"斗地主", "跑得快", "自定义"},
       true,
       12,
       {{"斗地主", 0, true}, {"掼蛋", 3, true}, {"510K", 4, true}, {"锄大地", 11, true}}},
      {{"挖坑", "自定义", "斗地主"},
       true,
       12,
       {{"挖坑", 0, true},
        {"自定义", 1, true},
        {"斗地主", 2, true},
        {"跑得快", 3, true},
        {"三打一", 10, true},
        {"锄大地", 11, true}}},
      // A name the catalogue does not know takes no tile.
      {{"不存在"}, false, 0, {{"斗地主", 1, false}}},
  };
  for (const Case& c : cases) {
    const std::vector<TilePlace> places = tile_places(c.favorites, c.show_all);
    // One place per catalogue game is required, shown or not, so a caller can rely on finding
    // every game in the result.
    ASSERT_EQ(places.size(), protocol::GAME_NAMES.size());
    std::size_t visible = 0;
    // A bool adds as 0 or 1, so the sum is the number of visible tiles.
    for (const TilePlace& p : places) visible += p.visible;
    EXPECT_EQ(visible, c.visible);
    for (const auto& [game, position, shown] : c.expect) {
      auto it = std::find_if(places.begin(), places.end(),
                             [&](const TilePlace& p) { return p.game == game; });
      ASSERT_NE(it, places.end()) << game;
      EXPECT_EQ(it->position, position) << game;
      EXPECT_EQ(it->visible, shown) << game;
      // The index must lead back to the same game name, since position and catalogue index differ
      // as soon as the favourites are not the first games of the catalogue.
      EXPECT_EQ(protocol::GAME_NAMES[it->catalogue_index], game);
    }
  }
}

// Tile ids carry the catalogue index, not the position: 自定义 is game11 even while it stands third
// in the favourites' row. Three tiles of 71.333 and two gaps of 8 fill the 230 wide content, so
// the columns start at 0, 79.333 and 158.667.
TEST(GamePicker, FavouriteTilesStandInOneRowAndTheCatalogueInFour) {
  PickerFixture f;
  f.start();
  const float top = f.bounds("game0").top();
  EXPECT_NEAR(f.bounds("game0").left() - kContentLeft, 0, 0.01);
  EXPECT_NEAR(f.bounds("game1").left() - kContentLeft, 79.333, 0.01);
  EXPECT_NEAR(f.bounds("game11").left() - kContentLeft, 158.667, 0.01);
  EXPECT_NEAR(f.bounds("game11").right(), kContentLeft + 230, 0.01) << "no slack in the card";
  EXPECT_FLOAT_EQ(f.bounds("game11").top(), top);
  EXPECT_NEAR(f.bounds("game0").size.width, 71.333, 0.001);
  EXPECT_EQ(f.find("game2"), nullptr) << "掼蛋 is no favourite";

  ASSERT_TRUE(f.t.click(f.window(), "all-games"));
  f.settle();
  // 锄大地 (catalogue 10) is the ninth of the others: position 11, the fourth row's last tile.
  EXPECT_NEAR(f.bounds("game10").left() - kContentLeft, 158.667, 0.01);
  // Position 11 lies in the row with index 3, and each row takes 44 of tile and 8 of gap: 3 x 52 =
  // 156 for the top and 156 + 44 = 200 for the bottom.
  EXPECT_FLOAT_EQ(f.bounds("game10").top() - top, 156);
  EXPECT_FLOAT_EQ(f.bounds("game10").bottom() - top, 200);
  EXPECT_FLOAT_EQ(f.bounds("game11").top(), top) << "the favourites stay where they were";
}

// Follows one opening and one closing of the catalogue by stepping the test clock into the middle
// of each animation. While opening, the tiles start one after another; while closing, a tile keeps
// its place but has already lost its click handler and its tab stop.
TEST(GamePicker, TheCatalogueFadesInOneByOneAndOutInPlaceWithoutClicks) {
  PickerFixture f;
  f.start();
  const ui::Bounds custom_before = f.bounds("game11");
  ASSERT_TRUE(f.t.click(f.window(), "all-games"));
  // 100 ms lies before the 112 ms at which 锄大地 starts, so one look at the clock finds the first
  // tile on its way and the last still at zero.
  f.t.advance(100ms);
  // 掼蛋 starts at once, 锄大地 (eighth after it) only 112 ms later.
  EXPECT_GT(widgets::animated_value("picker:o:掼蛋").value_or(0), 0.1f);
  // The fallback of -1 keeps a missing animation apart from one that exists and still stands at 0.
  EXPECT_FLOAT_EQ(widgets::animated_value("picker:o:锄大地").value_or(-1), 0);
  EXPECT_FLOAT_EQ(widgets::animated_value("picker:o:斗地主").value_or(-1), 1);
  EXPECT_EQ(f.bounds("game11"), custom_before);
  f.settle();

  const ui::Bounds wakeng = f.bounds("game9");
  ASSERT_TRUE(f.t.click(f.window(), "all-games"));  // 收起
  // 60 ms is half of the 120 ms fade, late enough for the closing to have begun and early enough
  // for the tile to be in the tree.
  f.t.advance(60ms);
  const ui::ElementNode* fading = f.find("game9");
  ASSERT_NE(fading, nullptr) << "still fading out";
  EXPECT_EQ(fading->frame.bounds, wakeng) << "fades where it stands";
  EXPECT_TRUE(fading->click.empty());
  EXPECT_FALSE(fading->tab_index.has_value());
  const std::string before = f.c().prefs.selection.game;
  // The click reports true even though the tile has no handler, so the unchanged selection is what
  // proves that nothing reacted.
  EXPECT_TRUE(f.t.click(f.window(), "game9"));
  EXPECT_EQ(f.c().prefs.selection.game, before);
  // 60 + 80 = 140 ms since the link was clicked, past the end of the fade.
  f.t.advance(80ms);
  EXPECT_EQ(f.find("game9"), nullptr) << "gone after 120 ms";
}

// Covers two effects of a selection: the order of the tiles within their layer, and the change of
// the favourites list after a pick from the open catalogue.
TEST(GamePicker, TheSelectedFavouritePaintsLastAndAPickFromTheCatalogueBecomesAFavourite) {
  PickerFixture f;
  f.start([](prefs::Prefs& p) { p.selection = protocol::Selection::for_game("跑得快"); });
  const ui::ElementNode* layer = f.find("game1")->frame.parent;
  ASSERT_NE(layer, nullptr);
  // Later children paint over earlier ones, so the selected tile has to be the last child although
  // 跑得快 holds the middle position.
  EXPECT_EQ(layer->children.back().node().id, "game1");

  ASSERT_TRUE(f.t.click(f.window(), "all-games"));
  f.settle();
  ASSERT_TRUE(f.t.click(f.window(), "game9"));  // 挖坑
  f.settle();
  // The picked game goes to the front and the list stays at three: 斗地主 and 跑得快 move back one
  // place, and 自定义 falls off the end. The pick also closes the catalogue.
  EXPECT_EQ(f.c().prefs.favorites, (std::vector<std::string>{"挖坑", "斗地主", "跑得快"}));
  EXPECT_FALSE(f.c().show_all_games);
  EXPECT_NEAR(f.bounds("game9").left() - kContentLeft, 0, 0.01);
  EXPECT_NEAR(f.bounds("game0").left() - kContentLeft, 79.333, 0.01);
  EXPECT_EQ(f.find("game11"), nullptr) << "自定义 dropped out";
}

// With the second argument true no game gets a tray, whatever the selection; with false just the
// three games named here do.
TEST(OptionsTray, OnlyTheGamesWithChoicesHaveOne) {
  for (std::string_view game : protocol::GAME_NAMES) {
    const protocol::Selection s = protocol::Selection::for_game(game);
    const bool expected = game == "斗地主" || game == "跑得快" || game == "自定义";
    EXPECT_EQ(tray_shown_for(s, false), expected) << game;
    EXPECT_FALSE(tray_shown_for(s, true)) << game;
  }
}

// The selection changes at once while the tray fades, so for a moment the tray shows rows that
// belong to the previous game. Those rows must not act on the new selection, and the cover over
// them is what catches the click.
TEST(OptionsTray, ALeavingGameKeepsItsRowsWhileTheTrayFadesAndTakesNoClicks) {
  for (auto [game, row_text] : {std::pair{"跑得快", "16张"}, std::pair{"自定义", "每种牌的张数"}}) {
    PickerFixture f;
    f.start([game](prefs::Prefs& p) { p.selection = protocol::Selection::for_game(game); });
    const float height = f.bounds("tray").size.height;
    EXPECT_GT(height, 40) << game;
    // The handler is called directly because 三打一 is not among the favourites and so has no tile to
    // click while the catalogue is closed.
    f.act([](console::Console& c, ui::Context<console::Console>& cx) {
      c.on_game_tile_click("三打一", cx);
    });
    f.t.advance(50ms);
    const ui::ElementNode* tray = f.find("tray");
    ASSERT_NE(tray, nullptr) << game;
    EXPECT_NE(testing::texts(*tray).find(row_text), std::string::npos) << game;
    EXPECT_LT(tray->frame.bounds.size.height, height) << game;
    EXPECT_LT(tray->frame.style.opacity, 1) << game;
    ASSERT_NE(f.find("tray-cover"), nullptr) << game;
    EXPECT_TRUE(testing::tab_stops(*tray).empty()) << game;
    ASSERT_TRUE(f.t.click(f.window(), "people0")) << game;
    EXPECT_EQ(f.c().prefs.selection.game, "三打一");
    // A click that reached the first people option would have changed the new game's player count;
    // 4 is the value it came with.
    EXPECT_EQ(f.c().prefs.selection.people, 4u) << game << ": the cover took the click";
    f.settle();
    EXPECT_EQ(f.find("tray"), nullptr) << game;
  }
}

// A tray that is there from the first frame must not fade or grow in, so the test looks right
// after the start and waits for nothing.
TEST(OptionsTray, AtStartUpItStandsAtFullOpacityAndNaturalHeightWithoutAnimating) {
  PickerFixture f;
  f.start([](prefs::Prefs& p) { testing::select_custom(p); });
  const ui::ElementNode* tray = f.find("tray");
  ASSERT_NE(tray, nullptr);
  EXPECT_FLOAT_EQ(tray->frame.style.opacity, 1);
  EXPECT_FALSE(widgets::animations_running());
  EXPECT_NEAR(tray->frame.bounds.size.height, *f.c().picker_tray_height + 8, 0.5);
}

// Opens each of the three dialogs in a fresh fixture, so a selection or dialog left by one case
// cannot hide a failure in the next.
TEST(GamePicker, UnderAnOpenDialogNothingReactsAndNothingTakesTheFocus) {
  enum class Dialog { login, rules, update };
  for (Dialog d : {Dialog::login, Dialog::rules, Dialog::update}) {
    PickerFixture f;
    f.start();
    f.act([d](console::Console& c, ui::Context<console::Console>& cx) {
      if (d == Dialog::rules) c.open_rules_dialog("斗地主");
      if (d == Dialog::update) console::fake::show_update_dialog(c);
      if (d == Dialog::login) {
        c.restoring_login = false;  // the stored-login check has answered
        c.open_login(cx);
      }
      // Two of the three ways to open a dialog get no context, so the redraw is asked for here.
      cx.notify();
    });
    // Makes sure that a dialog is really open; otherwise the clicks below would test the ordinary
    // picker.
    ASSERT_TRUE(f.c().login || f.c().rules_edit || f.c().update.dialog_shown());
    const ui::ElementNode* picker = f.find("game-picker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(testing::tab_stops(*picker).empty()) << static_cast<int>(d);
    EXPECT_TRUE(f.t.click(f.window(), "game1"));
    EXPECT_TRUE(f.t.click(f.window(), "all-games"));
    // 斗地主 is the starting selection. Had the clicks got through, game1 would have picked 跑得快 and
    // the link would have opened the catalogue.
    EXPECT_EQ(f.c().prefs.selection.game, "斗地主") << static_cast<int>(d);
    EXPECT_FALSE(f.c().show_all_games) << static_cast<int>(d);
  }
}

TEST(GamePicker, TabStopsFollowTheLinkTheTilePositionsAndTheRows) {
  // Both ends are included: range(1, 4) gives 1, 2, 3, 4, the link and three favourite tiles.
  auto range = [](int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
  };
  auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    std::string name;
    std::function<void(prefs::Prefs&)> prefs;
    bool show_all;
    std::vector<int> stops;
  };
  // The link holds stop 1 and the tiles follow from 2, so the full catalogue ends at 1 + 12 = 13.
  // The numbers from 16 on belong to the tray's rows, with gaps between groups, and are absent
  // while the catalogue is open.
  const std::vector<Case> cases = {
      {"斗地主, 3 players", {}, false, join({range(1, 4), range(20, 22), range(24, 26)})},
      {"跑得快", [](prefs::Prefs& p) { p.selection = protocol::Selection::for_game("跑得快"); },
       false, join({range(1, 4), range(20, 21), range(24, 25)})},
      {"自定义", testing::select_custom, false,
       join({range(1, 4), range(16, 17), range(20, 22), range(28, 44)})},
      {"full catalogue", {}, true, range(1, 13)},
  };
  for (const Case& k : cases) {
    PickerFixture f;
    f.start(k.prefs);
    if (k.show_all) {
      ASSERT_TRUE(f.t.click(f.window(), "all-games"));
      f.settle();
    }
    const ui::ElementNode* picker = f.find("game-picker");
    ASSERT_NE(picker, nullptr);
    std::vector<int> stops = testing::tab_stops(*picker);
    // The selected tile comes last in its layer, so tree order need not be tab order; sorting
    // makes the comparison depend on the numbers alone.
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(stops, k.stops) << k.name;
  }
}

}  // namespace
}  // namespace vantorel::console_view
