// The hand-count menu: what it offers for each count, where it stands beside its chip, how it
// opens, moves and closes, and when it goes away at once.

#include "console_view/count_menu.h"

#include <gtest/gtest.h>

#include <chrono>

#include "console/testing/console_harness.h"
#include "console_view/testing/picker_states.h"
#include "console_view/testing/tree.h"
#include "widgets/animations.h"

namespace vantorel::console_view {
namespace {

using namespace std::chrono_literals;
using console::CountTarget;
using testing::PickerFixture;

// Builds a custom selection holding whole decks: kinds 0 to 12 get four cards per deck, kinds 13
// and 14 one. Two decks make 13 * 8 + 2 * 2 = 108 cards, the total behind most hand numbers
// expected below.
protocol::Selection deck(std::uint32_t decks, std::uint32_t people) {
  protocol::Selection s = protocol::Selection::for_game("自定义").with_people(people);
  s.custom.decks = decks;
  for (std::size_t k = 0; k < s.custom.counts.size(); ++k)
    s.custom.counts[k] = k < 13 ? 4 * decks : decks;
  // The bottom has to stay equal to the 0 passed to automatic_hand two lines down, or the stored
  // hand would not be the automatic one for this deck. With two decks and four players it is 108 /
  // 4 = 27.
  s.custom.bottom = 0;
  s.custom.auto_hand = true;
  s.custom.hand = protocol::automatic_hand(s.custom.counts, 0, people);
  return s;
}

// Runs count_menu_content over a table. A card kind offers 0 up to its full count, so nine numbers
// for a rank of two decks, while the hand starts at 1 and the bottom at 0. Cases with an automatic
// hand expect an empty selected, because the automatic choice is marked instead of a number.
TEST(CountMenuContent, EachCountOffersItsNumbers) {
  struct Case {
    std::string name;
    CountTarget target;
    protocol::Selection selection;
    std::string title;
    std::string first_label, last_label;
    std::size_t numbers, columns, rows;
    float width;
    std::optional<std::uint32_t> selected, auto_cards;
  };
  // A fixed hand may be larger than the deck can deal. The list then runs on to 40 so that the
  // chosen number can still be shown, while the automatic choice stays at 15 / 4 = 3.
  protocol::Selection fixed_hand = deck(2, 4);
  fixed_hand.custom.counts.fill(1);  // 15 cards: the bound is 3
  fixed_hand.custom.auto_hand = false;
  fixed_hand.custom.hand = 40;
  // Twelve cards less a bottom of 10 leave 2 for four players. The division gives 0, which is
  // raised to 1, so the menu offers the single number 1. The selection keeps the automatic hand
  // set by deck.
  protocol::Selection short_deck = deck(2, 4);
  short_deck.custom.counts.fill(0);
  short_deck.custom.counts[0] = 12;
  short_deck.custom.bottom = 10;
  short_deck.custom.hand = 1;
  // The list must stop at kHandMenuCeiling and not grow with the stored value. The selected value
  // is still reported unchanged, so it matches none of the 108 numbers offered.
  protocol::Selection huge_hand = deck(2, 4);
  huge_hand.custom.auto_hand = false;
  huge_hand.custom.hand = 4'000'000'000u;  // from an edited settings file
  const std::vector<Case> cases = {
      {"five, two decks",
       CountTarget::rank(2),
       deck(2, 4),
       "5 用几张",
       "不用",
       "8",
       9,
       9,
       1,
       328,
       8,
       {}},
      {"big joker",
       CountTarget::rank(14),
       deck(2, 4),
       "大 用几张",
       "不用",
       "2",
       3,
       3,
       1,
       124,
       2,
       {}},
      {"small joker, one deck",
       CountTarget::rank(13),
       deck(1, 3),
       "小 用几张",
       "不用",
       "1",
       2,
       2,
       1,
       90,
       1,
       {}},
      {"automatic hand",
       CountTarget::hand(),
       deck(2, 4),
       "每人手牌",
       "1",
       "27",
       27,
       10,
       3,
       362,
       {},
       27},
      {"fixed hand above the bound", CountTarget::hand(), fixed_hand, "每人手牌", "1", "40", 40, 10,
       4, 362, 40, 3},
      {"too few cards",
       CountTarget::hand(),
       short_deck,
       "每人手牌",
       "1",
       "1",
       1,
       10,
       1,
       362,
       {},
       1},
      {"a hand no deck holds", CountTarget::hand(), huge_hand, "每人手牌", "1", "108", 108, 10, 11,
       362, 4'000'000'000u, 27},
      {"bottom", CountTarget::bottom(), deck(2, 4), "底牌", "0", "10", 11, 11, 1, 396, 0, {}},
  };
  for (const Case& c : cases) {
    const CountMenuContent m = count_menu_content(c.target, c.selection);
    EXPECT_EQ(m.title, c.title) << c.name;
    // An assertion that ends the test on a wrong size, so the label checks below do not run on a
    // list already known to be wrong.
    ASSERT_EQ(m.numbers.size(), c.numbers) << c.name;
    EXPECT_EQ(m.labels.front(), c.first_label) << c.name;
    EXPECT_EQ(m.labels.back(), c.last_label) << c.name;
    EXPECT_EQ(m.columns, c.columns) << c.name;
    // Rows are rounded up: 108 numbers in 10 columns give (108 + 9) / 10 = 11, the last row being
    // partly filled.
    EXPECT_EQ(m.rows(), c.rows) << c.name;
    // The expected widths follow the columns, at 34 px each plus 22 px: 9 columns give 328 and 2
    // give 90. The hand menu stays 362 wide even when it offers one number, because it keeps its
    // 10 columns.
    EXPECT_FLOAT_EQ(m.width(), c.width) << c.name;
    EXPECT_EQ(m.selected, c.selected) << c.name;
    EXPECT_EQ(m.auto_cards, c.auto_cards) << c.name;
  }
}

// Covers both limits and the divisor. Fifteen kinds of 8 cards make 120, which for two players
// would be 60 and is cut to 54. A bottom of 20 against 15 cards counts as nothing left and gives
// 1, and 0 players divide by 1, so 30 cards stay 30.
TEST(CountMenuContent, TheBoundSharesWhatTheBottomLeavesAmongThePlayers) {
  struct Case {
    std::uint32_t per_kind, bottom, people, bound;
  };
  // Per kind: the 13 ranks and the two jokers alike.
  for (const Case& c : std::vector<Case>{{8, 0, 4, 30},  // 120 / 4
                                         {8, 0, 2, 54},
                                         {1, 10, 4, 1},
                                         {0, 0, 3, 1},
                                         {1, 20, 3, 1},
                                         {2, 0, 0, 30}}) {
    // Decks are left at their default, since the bound is worked out from the counts and the
    // bottom alone.
    protocol::Custom custom;
    custom.counts.fill(c.per_kind);
    custom.bottom = c.bottom;
    EXPECT_EQ(cards_per_player_bound(custom, c.people), c.bound)
        << c.per_kind << " " << c.bottom << " " << c.people;
  }
}

// The menu stands 7 px from the chip. In the first case the chip ends at 378 + 40 = 418, so y is
// 425; its centre 150.5 less half of 328 is negative, so x becomes 8. In the short window 425 + 81
// passes 460, so the menu goes above, at 378 - 7 - 81 = 290.
TEST(CountMenuPlace, BesideTheChipAndInsideTheWindow) {
  struct Case {
    std::string name;
    CountTarget target;
    ui::Bounds anchor;
    ui::Size viewport;
    float width, height;
    float x, y, arrow_left;
    bool above;
  };
  const std::vector<Case> cases = {
      {"rank chip, room below",
       CountTarget::rank(2),
       {{130, 378}, {41, 40}},
       {760, 620},
       328,
       81,
       8,
       425,
       135.5f,
       false},
      {"right edge",
       CountTarget::rank(0),
       {{700, 100}, {41, 40}},
       {760, 620},
       124,
       81,
       628,
       147,
       85.5f,
       false},
      {"narrow window: the left margin wins",
       CountTarget::rank(0),
       {{10, 100}, {41, 40}},
       {100, 620},
       328,
       81,
       8,
       147,
       15.5f,
       false},
      {"hand opens above with room below",
       CountTarget::hand(),
       {{87, 427}, {178, 30}},
       {760, 620},
       362,
       187,
       8,
       233,
       161,
       true},
      {"bottom opens above",
       CountTarget::bottom(),
       {{61, 465}, {204, 30}},
       {760, 620},
       396,
       81,
       8,
       377,
       148,
       true},
      {"rank chip in a short window",
       CountTarget::rank(2),
       {{130, 378}, {41, 40}},
       {760, 460},
       328,
       81,
       8,
       290,
       135.5f,
       true},
      // Too close to the top for above: below, where it fits.
      {"hand near the top",
       CountTarget::hand(),
       {{87, 60}, {178, 30}},
       {760, 620},
       362,
       187,
       8,
       97,
       161,
       false},
      // Fits nowhere: kept 8 px from the top.
      {"hand in a tiny window",
       CountTarget::hand(),
       {{87, 60}, {178, 30}},
       {760, 200},
       362,
       187,
       8,
       8,
       161,
       true},
  };
  // The arrow is checked from the place just computed, because it depends on how far the menu was
  // pushed sideways. At the right edge the chip's centre is 720.5 and the menu starts at 628; less
  // a further 7 px the offset is 85.5.
  for (const Case& c : cases) {
    const CountMenuPlace p = place_count_menu(c.target, c.anchor, c.viewport, c.width, c.height);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.name;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.name;
    EXPECT_EQ(p.above, c.above) << c.name;
    EXPECT_FLOAT_EQ(count_menu_arrow_left(p.arrow_x, p.x, c.width), c.arrow_left) << c.name;
  }
  // The arrow keeps off the rounded corners.
  EXPECT_FLOAT_EQ(count_menu_arrow_left(0, 100, 124), 10);
  // Far to the right, 500 - 100 - 7 = 393 is cut to 124 - 24 = 100. The line above is the other
  // end, where a negative offset is raised to 10.
  EXPECT_FLOAT_EQ(count_menu_arrow_left(500, 100, 124), 100);
}

// Placement uses the height computed by CountMenuContent before anything is laid out. If that
// differed from the height the layout gives, a menu opening above would overlap its chip or float
// away from it, so both are compared on a real window.
TEST(CountMenu, ItsHeightIsTheOnePlacedAndItsArrowTouchesTheChip) {
  // The number in a rank id is a position in the chip grid, not a card kind: rank10, used further
  // down, is kind 4.
  for (const char* chip : {"rank12", "rank0", "hand", "bottom"}) {
    PickerFixture f;
    f.start(testing::select_custom);
    ASSERT_TRUE(f.t.click(f.window(), chip));
    f.settle();
    ASSERT_TRUE(f.c().count_menu) << chip;
    // Checked before count_menu is dereferenced in the next statement.
    const CountMenuContent content =
        count_menu_content(f.c().count_menu->target, f.c().prefs.selection);
    const ui::Bounds menu = f.bounds("count-menu");
    const ui::Bounds anchor = f.bounds(chip);
    EXPECT_NEAR(menu.size.height, content.height(), 0.5) << chip;
    EXPECT_FLOAT_EQ(menu.size.width, content.width()) << chip;
    // The side follows from the kind of chip: both rank chips have room below in the fixture's
    // window, while the hand and bottom dropdowns open upwards.
    const bool above = std::string_view(chip) == "hand" || std::string_view(chip) == "bottom";
    if (above)
      EXPECT_NEAR(anchor.top() - menu.bottom(), 7, 0.5) << chip;
    else
      EXPECT_NEAR(menu.top() - anchor.bottom(), 7, 0.5) << chip;
  }
}

// Follows one menu through its life on a stepped clock: fading in, holding for a moment after a
// choice, fading out, then opening at another chip without sliding there from the old one.
TEST(CountMenu, OpensFadingInClosesAfterAChoiceAndReopensInPlace) {
  PickerFixture f;
  f.start(testing::select_custom);
  ASSERT_TRUE(f.t.click(f.window(), "rank12"));
  // Partway through the fade, so the opacity must lie strictly between 0 and 1. The further 100 ms
  // below bring the total to 160 ms, by which the menu is opaque.
  f.t.advance(60ms);
  const float halfway = f.find("count-menu")->frame.style.opacity;
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 1);
  f.t.advance(100ms);
  EXPECT_FLOAT_EQ(f.find("count-menu")->frame.style.opacity, 1);

  ASSERT_TRUE(f.t.click(f.window(), "count5"));
  f.t.advance(100ms);
  ASSERT_TRUE(f.c().count_menu);
  EXPECT_FALSE(f.c().count_menu->closing) << "shows the new value first";
  // That makes 160 ms since the choice. The menu still exists but is marked as closing, and it is
  // removed after the fade that follows.
  f.t.advance(60ms);
  ASSERT_TRUE(f.c().count_menu);
  EXPECT_TRUE(f.c().count_menu->closing);
  f.t.advance(150ms);
  EXPECT_FALSE(f.c().count_menu);
  EXPECT_EQ(f.find("count-menu"), nullptr);
  // A position left in the animation store would make the next menu glide over from this chip.
  EXPECT_FALSE(widgets::animated_value("count:x"));

  // Opened afresh at another chip, it stands there from its first frame.
  ASSERT_TRUE(f.t.click(f.window(), "rank0"));
  // Taken straight after the click, without moving the clock, and compared with the settled place
  // below. A menu sliding in would give two different left edges.
  const ui::Bounds at_first = f.bounds("count-menu");
  f.settle();
  EXPECT_FLOAT_EQ(at_first.left(), f.bounds("count-menu").left());
}

// A choice schedules a close, and moving to another chip before it comes due must cancel its
// effect, or the menu would vanish just after it moved.
TEST(CountMenu, AChoiceThenAMoveToAnotherChipKeepsItOpen) {
  PickerFixture f;
  f.start(testing::select_custom);
  ASSERT_TRUE(f.t.click(f.window(), "rank12"));
  f.settle();
  ASSERT_TRUE(f.t.click(f.window(), "count5"));
  // Well inside the wait after a choice; the previous test shows the menu still open and not
  // closing at 100 ms.
  f.t.advance(50ms);
  ASSERT_TRUE(f.t.click(f.window(), "rank10"));  // the 7, through the backdrop
  f.t.advance(50ms);
  EXPECT_FLOAT_EQ(f.find("count-menu")->frame.style.opacity, 1) << "moves without fading";
  // Lets the time of the first choice's close go by, so a close still pending would show in the
  // checks below.
  f.settle();
  ASSERT_TRUE(f.c().count_menu);
  EXPECT_FALSE(f.c().count_menu->closing);
  EXPECT_EQ(f.c().count_menu->target, CountTarget::rank(4));
}

// Separates a press inside the panel, which leaves the menu open, from a click on the backdrop
// away from the chips, which starts its fade.
TEST(CountMenu, APressBesideEveryChipClosesIt) {
  PickerFixture f;
  f.start(testing::select_custom);
  ASSERT_TRUE(f.t.click(f.window(), "rank12"));
  f.settle();
  // A press inside the menu is the menu's own.
  ASSERT_TRUE(f.t.mouse_down(f.window(), "count-menu"));
  f.t.run_until_idle();
  ASSERT_TRUE(f.c().count_menu);
  EXPECT_FALSE(f.c().count_menu->closing);
  f.t.mouse_up(f.window(), "count-backdrop");  // released elsewhere: no click on a number
  // The backdrop's centre (380, 310) is outside the picker's card.
  ASSERT_TRUE(f.t.click(f.window(), "count-backdrop"));
  // Right after the click the menu is still there, marked as closing; it is gone once the fade has
  // settled.
  ASSERT_TRUE(f.c().count_menu);
  EXPECT_TRUE(f.c().count_menu->closing);
  f.settle();
  EXPECT_FALSE(f.c().count_menu);
}

// The page moves under an open menu without the controller changing: the chip's probe sees the
// new place after the layout and asks for one more frame, so the menu does not stay behind.
TEST(CountMenu, FollowsItsChipWhenThePageMovesUnderIt) {
  // Without animations the menu stands at its final place as soon as the window is idle, so the
  // gap can be measured without easing in between.
  PickerFixture f(ui::testing::TestAppOptions{.animations = false});
  f.start(testing::select_custom);
  ASSERT_TRUE(f.t.click(f.window(), "rank12"));
  f.t.run_until_idle();
  EXPECT_NEAR(f.bounds("count-menu").top() - f.bounds("rank12").bottom(), 7, 0.5);
  // The step of 0.25 px is too small to pass the probe's half-pixel threshold by itself, so the
  // stored bounds may stay slightly old. The gap must still be right within 0.5 px.
  for (float height : {660.f, 660.25f, 700.f}) {
    f.window().set_viewport_size({760, height});
    f.t.run_until_idle();
    EXPECT_NEAR(f.bounds("count-menu").top() - f.bounds("rank12").bottom(), 7, 0.5) << height;
  }
  // Guards against a probe that asks for a new frame on each layout: two seconds with an unmoved
  // chip must add no render.
  const std::size_t renders = f.window().stats().renders;
  f.t.advance(std::chrono::seconds(2));
  EXPECT_EQ(f.window().stats().renders, renders) << "no frames once the chip stays";
}

// Each change takes away the chip or its usable bounds while the menu is open. The next render
// must then drop the menu with no fade, as there is nothing left to stand beside.
TEST(CountMenu, GoesAtOnceWhenItsChipCannotBeShown) {
  struct Case {
    std::string name;
    std::function<void(console::Console&)> change;
  };
  const std::vector<Case> cases = {
      {"window picker", [](console::Console& c) { c.picker_open = true; }},
      {"all games", [](console::Console& c) { c.show_all_games = true; }},
      {"another game",
       [](console::Console& c) { c.prefs.selection = protocol::Selection::for_game("斗地主"); }},
      // Moved to a chip the window has not laid out yet.
      {"chip without bounds",
       [](console::Console& c) {
         c.count_anchors.erase(CountTarget::rank(7));
         c.count_menu->target = CountTarget::rank(7);
       }},
      {"chip of no width",
       [](console::Console& c) {
         *c.count_anchor(CountTarget::rank(7)) = ui::Bounds{{40, 40}, {0, 40}};
         c.count_menu->target = CountTarget::rank(7);
       }},
  };
  for (const Case& k : cases) {
    // A new fixture for each case, so one change to the controller does not carry over to the
    // next.
    PickerFixture f;
    f.start(testing::select_custom);
    ASSERT_TRUE(f.t.click(f.window(), "rank12"));
    f.settle();
    ASSERT_NE(f.find("count-menu"), nullptr);
    // The state is changed directly, bypassing the controller's own methods, and notify asks for
    // the render in which the menu has to go.
    f.act([&](console::Console& c, ui::Context<console::Console>& cx) {
      k.change(c);
      cx.notify();
    });
    EXPECT_FALSE(f.c().count_menu) << k.name;
    EXPECT_EQ(f.find("count-menu"), nullptr) << k.name;
    // The opacity animation must go too, or a later menu could start from a value left behind by
    // this one.
    EXPECT_FALSE(widgets::animated_value("count:shown")) << k.name;
  }
}

// Uses the full console harness because a round is needed. Starting one removes an open menu, and
// chip clicks during it must leave the menu closed.
TEST(CountMenu, ARoundRemovesItAndChipsOpenNoneWhileItRuns) {
  console::fake::ConsoleHarness h;
  // The store is the thread's: keys of an earlier test's app would answer from its clock.
  widgets::animation_store() = widgets::AnimationStore(h.t.app().animations_enabled());
  widgets::AppAnimations animations(h.t.app());
  // Written to the stored preferences before the start, so the console comes up with the custom
  // deck already chosen.
  testing::select_custom(h.world.prefs->stored);
  h.start({}, [](console::ConsolePorts& p) { p.render = testing::picker_root; });
  ui::Window& w = *h.console_window();
  ASSERT_TRUE(h.t.click(w, "rank12"));
  h.t.advance(1s);
  ASSERT_TRUE(h.c().count_menu);

  console::fake::start_round_on_window(h);
  ASSERT_TRUE(h.c().round);
  h.t.run_until_idle();
  EXPECT_FALSE(h.c().count_menu);
  EXPECT_EQ(w.find("count-menu"), nullptr);
  // The click itself has to succeed, which shows the chip is still there and that no menu results
  // from it. The second that follows gives a late one time to appear.
  ASSERT_TRUE(h.t.click(w, "rank12"));
  h.t.advance(1s);
  EXPECT_FALSE(h.c().count_menu);
}

// Goes from a click on an option to the stored deck and back to the text on the dropdowns.
TEST(CountMenu, TheHandAndBottomChoicesReachTheDeckAndTheDropdowns) {
  struct Step {
    std::string dropdown, option;
    std::uint32_t hand, bottom;
    bool auto_hand;
    std::string hand_text, bottom_text;
  };
  const std::vector<Step> steps = {
      {"hand", "count20", 20, 0, false, "20 张", "0 张"},
      {"bottom", "count8", 20, 8, false, "20 张", "8 张"},
      // The automatic hand shares what the bottom leaves: (108 - 8) / 4.
      {"hand", "count-auto", 25, 8, true, "25 张 · 自动", "8 张"},
  };
  PickerFixture f;
  f.start(testing::select_custom);
  // The steps share one fixture and build on each other. A bottom of 8 leaves the fixed hand at
  // 20, and choosing the automatic hand afterwards recomputes it with that bottom still in place.
  for (const Step& s : steps) {
    ASSERT_TRUE(f.t.click(f.window(), s.dropdown)) << s.option;
    f.settle();
    ASSERT_TRUE(f.t.click(f.window(), s.option)) << s.option;
    f.settle();
    const protocol::Custom& custom = f.c().prefs.selection.custom;
    EXPECT_EQ(custom.hand, s.hand) << s.option;
    EXPECT_EQ(custom.bottom, s.bottom) << s.option;
    EXPECT_EQ(custom.auto_hand, s.auto_hand) << s.option;
    EXPECT_EQ(testing::texts(*f.find("hand")), s.hand_text) << s.option;
    EXPECT_EQ(testing::texts(*f.find("bottom")), s.bottom_text) << s.option;
    EXPECT_FALSE(f.c().count_menu) << s.option;
  }
}

// With animations off, both checks follow the click directly, with no clock step or settling
// between them.
TEST(CountMenu, WithoutAnimationsItAppearsAndGoesInOneFrame) {
  PickerFixture f(ui::testing::TestAppOptions{.animations = false});
  f.start(testing::select_custom);
  ASSERT_TRUE(f.t.click(f.window(), "rank12"));
  ASSERT_NE(f.find("count-menu"), nullptr);
  EXPECT_FLOAT_EQ(f.find("count-menu")->frame.style.opacity, 1);
  ASSERT_TRUE(f.t.click(f.window(), "count-backdrop"));
  EXPECT_FALSE(f.c().count_menu);
  EXPECT_EQ(f.find("count-menu"), nullptr);
}

}  // namespace
}  // namespace vantorel::console_view
