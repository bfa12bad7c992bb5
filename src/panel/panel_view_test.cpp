/*
 * Opens the panel in a test app, feeds it models and dock events, and checks the element tree, the
 * emitted commands and the stored state. A typical test fills a GameState, builds a PanelWindow
 * from game.model(), docks the events its layout needs, and then finds elements by id or by their
 * place in the tree. Golden files cover whole trees, while the later tests pin single measures,
 * colours and texts. Paths through children follow the order in which the layouts add them, so
 * reordering a layout means changing the paths here.
 */
#include "panel/panel_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/testing/view_dump.h"
#include "panel/corner_layout.h"
#include "panel/dock_target.h"
#include "panel/panel_widgets.h"
#include "panel/testing/panel_fixture.h"

namespace vantorel::panel {
namespace {

using testing::GameState;
using testing::PanelWindow;

// The macro has to expand to a string literal, because the path is joined to it by literal
// concatenation.
const std::string kTestData = VANTOREL_SOURCE_DIR "/src/panel/testdata";

std::string hex(const ui::Hsla& c) { return board::testing::detail::hex(c); }

// Walks depth first with a parent before its children, so the expected lists below are in tree
// order, not in order of screen position.
void collect_texts(const ui::ElementNode& n, std::vector<std::string>& out) {
  if (n.kind == ui::ElementKind::text) out.push_back(n.text);
  for (const auto& c : n.children) collect_texts(c.node(), out);
}
std::vector<std::string> texts_of(const ui::ElementNode& n) {
  std::vector<std::string> out;
  collect_texts(n, out);
  return out;
}

// Same walk as collect_texts; elements without an id are skipped, so a list of ids names only what
// the layout chose to name.
void collect_ids(const ui::ElementNode& n, std::vector<std::string>& out) {
  if (!n.id.empty()) out.push_back(n.id);
  for (const auto& c : n.children) collect_ids(c.node(), out);
}
// Prepares a frame first, so the ids reflect every event docked before the call. texts_of takes a
// node instead and leaves that step to its caller.
std::vector<std::string> ids_of(ui::Window& w) {
  std::vector<std::string> out;
  w.prepare_frame();
  collect_ids(*w.root_node(), out);
  return out;
}

// The layout element under the panel's transparent root.
const ui::ElementNode& layout_of(ui::Window& w) {
  // The reference points into the window's own tree, so a test that docks another event calls this
  // again instead of reusing the old one. at(0) throws if the root has no child.
  w.prepare_frame();
  return w.root_node()->children.at(0).node();
}

// The arguments are in another order than the fields of Scale, where forced_rack comes first. The
// default suits a corner with room for its lanes.
DockEvent scale_event(float scale, float base_width, bool forced_rack = false) {
  return DockEvent{DockEvent::Scale{forced_rack, scale, base_width}};
}
DockEvent hover_event(bool dimmed, bool interactive) {
  return DockEvent{DockEvent::Hover{dimmed, interactive}};
}

// A corner window sized as the dock thread sizes it: the body at the scale, the badge band, and
// the toolbar's room while interactive.
ui::Size corner_window_size(float base_width, float scale, bool interactive) {
  // Only the body scales; the band and the toolbar's room are added at full size. The 62 is the
  // body height for three seats, so a base width of 838 at 0.8 without the toolbar gives 670.4 by
  // 69.6.
  return {base_width * scale,
          62 * scale + kCornerTopBand + (interactive ? kCornerToolbarHeight : 0)};
}

// ---- golden trees of every layout and state

struct GoldenCase {
  const char* file;
  ui::Size size;
  PanelStyle mode;
  bool flip;
  // Runs before the model is taken, so it can change anything the model is built from.
  std::function<void(GameState&)> game;
  // Runs once the window is open, for the state that comes from the dock or the console and not
  // from the model.
  std::function<void(PanelWindow&)> after;
};

// Compares each layout's whole tree with a stored dump, so a change to any dumped property shows
// up as a text difference. The window sizes matter as well as the flags, since the docked layouts
// are given the window's size.
TEST(PanelLayouts, GoldenTrees) {
  const auto no_game = [](GameState&) {};
  const auto nothing = [](PanelWindow&) {};
  const GoldenCase cases[] = {
      {"side.txt", {300, 620}, PanelStyle::Side, false, no_game, nothing},
      {"side_flip_reconnecting.txt",
       {300, 620},
       PanelStyle::Side,
       true,
       [](GameState& g) { g.status = "连接中断，正在恢复本局"; },
       nothing},
      {"side_waiting_for_hand.txt",
       {300, 620},
       PanelStyle::Side,
       false,
       [](GameState& g) {
         g.snapshot.hand_cards.clear();
         g.capture = CaptureStatus::WaitingFirstFrame;
       },
       nothing},
      {"side_window_closed.txt",
       {300, 620},
       PanelStyle::Side,
       false,
       [](GameState& g) { g.capture = CaptureStatus::Closed; },
       nothing},
      {"side_no_room_tab.txt",
       {28, 200},
       PanelStyle::Side,
       false,
       no_game,
       [](PanelWindow& p) {
         // The third field is tab: the thin tab appears here without the panel being collapsed.
         p.dock(DockEvent{DockEvent::Layout{PanelStyle::Side, false, true}});
       }},
      {"edge_below_hiding_finished.txt",
       {1000, 84},
       PanelStyle::Edge,
       false,
       [](GameState& g) { g.prefs.hide_finished = true; },
       nothing},
      {"edge_bar_above.txt",
       {180, 28},
       PanelStyle::Edge,
       true,
       no_game,
       [](PanelWindow& p) {
         // The edge bar has no dock flag of its own in render, so it is reached by folding the
         // panel.
         p.update([](Panel& panel, ui::Context<Panel>& cx) { panel.set_collapsed(true, cx); });
       }},
      {"corner.txt", corner_window_size(838, 0.8f, false), PanelStyle::Corner, false, no_game,
       [](PanelWindow& p) { p.dock(scale_event(0.8f, 838)); }},
      {"corner_interactive.txt", corner_window_size(838, 0.8f, true), PanelStyle::Corner, false,
       no_game,
       [](PanelWindow& p) {
         // 838 is the full corner's base width: 344 for 15 columns, 94 between, and 400 of lanes.
         p.dock(scale_event(0.8f, 838));
         p.dock(hover_event(false, true));
       }},
      {"corner_rack_only_bottom_interactive.txt", corner_window_size(370, 0.8f, true),
       PanelStyle::Corner, true, [](GameState& g) { g.prefs.corner_rack_only = true; },
       [](PanelWindow& p) {
         // 370 is the width without lanes: the 344 of the rack plus 26 for the card's padding and
         // border.
         p.dock(scale_event(0.8f, 370));
         p.dock(hover_event(false, true));
       }},
      {"corner_forced_rack_dimmed.txt", corner_window_size(370, 0.6f, false), PanelStyle::Corner,
       false, no_game,
       [](PanelWindow& p) {
         // Here the dock forces the rack although the preference still asks for the full layout,
         // unlike the case above.
         p.dock(scale_event(0.6f, 370, true));
         p.dock(hover_event(true, false));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh app and game for each case keep a hover, a click or a changed preference from
    // leaking into the next.
    ui::testing::TestApp t;
    GameState game;
    c.game(game);
    PanelWindow panel(t, c.size, c.mode, c.flip, game.model());
    // Must come after the window exists, and before the dump, for the docked events to be in the
    // tree.
    c.after(panel);
    const std::string diff =
        ui::testing::compare_golden(kTestData, c.file, board::testing::dump_tree(panel.window()));
    // An empty string means the trees agree; otherwise the difference itself becomes the failure
    // message.
    EXPECT_TRUE(diff.empty()) << diff;
  }
}

// ---- buttons and their commands

struct ClickCase {
  const char* name;
  ui::Size size;
  PanelStyle mode;
  bool flip;
  // Brings the panel into the state where the button exists; whatever it changes is part of the
  // state the click must preserve.
  std::function<void(PanelWindow&)> setup;
  const char* id;
  // The command's byte form, which pins the encoding along with the choice of command: unfold is
  // 0, fold 1, reset 2, console 3, swap 5 and rack-only 6.
  std::uint8_t byte;
};

TEST(PanelCommands, EachButtonEmitsItsCommandAndChangesNothing) {
  const auto nothing = [](PanelWindow&) {};
  // The toolbar exists only while the panel is interactive, so the hover event is what makes the
  // t- buttons clickable.
  const auto interactive_corner = [](PanelWindow& p) {
    p.dock(scale_event(1.0f, 838));
    p.dock(hover_event(false, true));
  };
  const auto folded = [](PanelWindow& p) {
    p.update([](Panel& panel, ui::Context<Panel>& cx) { panel.set_collapsed(true, cx); });
  };
  const ClickCase cases[] = {
      {"side reset", {300, 620}, PanelStyle::Side, false, nothing, "reset", 2},
      {"side more", {300, 620}, PanelStyle::Side, false, nothing, "more", 3},
      {"side fold", {300, 620}, PanelStyle::Side, true, nothing, "fold", 1},
      {"side tab", {28, 200}, PanelStyle::Side, false, folded, "expand", 0},
      {"edge reset", {1000, 84}, PanelStyle::Edge, false, nothing, "reset", 2},
      {"edge more", {1000, 84}, PanelStyle::Edge, false, nothing, "more", 3},
      {"edge fold", {1000, 84}, PanelStyle::Edge, false, nothing, "fold", 1},
      {"edge bar", {180, 28}, PanelStyle::Edge, false, folded, "expand-bar", 0},
      {"corner reset", {838, 122}, PanelStyle::Corner, false, interactive_corner, "t-reset", 2},
      {"corner swap", {838, 122}, PanelStyle::Corner, false, interactive_corner, "t-swap", 5},
      {"corner rack-only", {838, 122}, PanelStyle::Corner, false, interactive_corner, "t-mini", 6},
      {"corner console", {838, 122}, PanelStyle::Corner, false, interactive_corner, "t-console", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    GameState game;
    PanelWindow panel(t, c.size, c.mode, c.flip, game.model());
    c.setup(panel);
    // A copy taken after the setup, so the comparison below sees only what the click did.
    const PanelState before = panel.state();
    ASSERT_TRUE(t.click(panel.window(), c.id));
    // Stops the case here if the count is wrong, since the next line indexes the first command.
    ASSERT_EQ(panel.commands().size(), 1u);
    EXPECT_EQ(panel.commands()[0].byte(), c.byte);
    EXPECT_EQ(panel.state(), before);
  }
}

// Follows one fold and one unfold through both directions: the click emits a command, and a
// separate update, standing in for the console, changes the state.
TEST(PanelCommands, FoldAndUnfoldGoThroughTheConsole) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {1000, 84}, PanelStyle::Edge, false, game.model());
  ASSERT_TRUE(t.click(panel.window(), "fold"));
  ASSERT_EQ(panel.commands().size(), 1u);
  EXPECT_EQ(panel.commands()[0], (PanelCommand{PanelCommand::SetCollapsed{true}}));
  // The command alone folds nothing: the bar appears once the console folds the panel.
  EXPECT_EQ(panel.window().find("expand-bar"), nullptr);
  // Plays the console's part. Without it the bar would not exist and the next click would find
  // nothing.
  panel.update([](Panel& p, ui::Context<Panel>& cx) { p.set_collapsed(true, cx); });
  ASSERT_TRUE(t.click(panel.window(), "expand-bar"));
  // Commands pile up over the life of the window, so the second click is read at index 1.
  ASSERT_EQ(panel.commands().size(), 2u);
  EXPECT_EQ(panel.commands()[1], (PanelCommand{PanelCommand::SetCollapsed{false}}));
  // Still folded, because the unfolding command has not been answered by an update.
  EXPECT_TRUE(panel.state().collapsed);
}

TEST(PanelCommands, CornerPanelOffersNoButtonsUntilItTakesTheMouse) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {838, 82}, PanelStyle::Corner, false, game.model());
  panel.dock(scale_event(1.0f, 838));
  // The card is the only named element before the hover event, so there is no button to hit.
  EXPECT_EQ(ids_of(panel.window()), std::vector<std::string>{"corner-panel"});
  ASSERT_TRUE(t.mouse_down(panel.window(), "corner-panel"));
  t.mouse_up(panel.window(), "corner-panel");
  // A press on a card that does not take the mouse must not start dragging the window.
  EXPECT_EQ(panel.window().system_moves_started(), 0u);
  EXPECT_TRUE(panel.commands().empty());

  // Taking the mouse: the card moves its window with the pointer.
  panel.dock(hover_event(false, true));
  // The same press now starts a system move, and it is not released, so the closed hand can be
  // checked while the button is down.
  ASSERT_TRUE(t.mouse_down(panel.window(), "corner-panel"));
  EXPECT_EQ(panel.window().system_moves_started(), 1u);
  EXPECT_EQ(panel.window().cursor(), ui::CursorStyle::closed_hand);
  EXPECT_TRUE(panel.commands().empty());
}

// Checks a toolbar button and a header button, whose hover colours differ: the white behind the
// glyph has alpha 1A for the first and 14 for the second.
TEST(PanelCommands, ButtonsLightUpUnderThePointer) {
  struct Case {
    const char* id;
    const char* background;
    const char* text;
  } cases[] = {
      {"t-reset", "#FFFFFF1A", "#E8EAED"},  // toolbar buttons keep their text colour
      {"fold", "#FFFFFF14", "#E8EAED"},     // header buttons turn their glyph light
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ui::testing::TestApp t;
    GameState game;
    // Wide enough for the edge layout and tall enough for the corner with its toolbar, so one
    // window serves both cases.
    PanelWindow panel(t, {1000, 122}, PanelStyle::Corner, false, game.model());
    panel.dock(scale_event(1.0f, 838));
    panel.dock(hover_event(false, true));
    // Comparing through a string_view looks at the characters; comparing the two const char
    // pointers would compare addresses. The corner toolbar has no fold button, hence the switch to
    // Edge.
    if (std::string_view(c.id) == "fold") {
      panel.update(
          [](Panel& p, ui::Context<Panel>& cx) { p.set_layout(PanelStyle::Edge, false, cx); });
    }
    const ui::ElementNode* before = panel.window().find(c.id);
    ASSERT_NE(before, nullptr);
    // Rules out a button that is lit all the time, which the check after the hover could not tell
    // apart.
    EXPECT_FALSE(before->frame.style.background.visible());
    ASSERT_TRUE(t.hover(panel.window(), c.id));
    // Looked up again after the hover, so the colours are read from the tree as it is now and not
    // through the earlier pointer.
    const ui::ElementNode* button = panel.window().find(c.id);
    EXPECT_EQ(hex(button->frame.style.background.color), c.background);
    EXPECT_EQ(hex(button->frame.style.text.color), c.text);
    EXPECT_EQ(panel.window().cursor(), ui::CursorStyle::pointing_hand);
  }
}

// ---- the model, the layout and the dock's reports

TEST(PanelState, ModelsKeepTheCornerSizeOnlyInTheCornerLayout) {
  // Follows corner_size through a change of layout: written by the side render, left alone by
  // set_layout, and replaced by the next model.
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {300, 620}, PanelStyle::Side, false, game.model());
  // Outside the corner the render keeps the window's size there.
  EXPECT_EQ(panel.state().corner_size, (LogicalSize{300, 620}));
  EXPECT_EQ(panel.state().title, "斗地主 · 3 人");
  EXPECT_EQ(panel.state().round_number, 3u);

  panel.update(
      [](Panel& p, ui::Context<Panel>& cx) { p.set_layout(PanelStyle::Corner, true, cx); });
  // The corner branch of render does not write the size, so the side window's value remains until
  // a model arrives.
  EXPECT_EQ(panel.state().corner_size, (LogicalSize{300, 620}));
  panel.update([&](Panel& p, ui::Context<Panel>& cx) { p.apply_model(game.model(), cx); });
  // 838 by 62: this is the body alone, without the 20 of band that the opening window size
  // includes.
  EXPECT_EQ(panel.state().corner_size, (LogicalSize{15 * 23 - 1 + 94 + 400, 62}));
}

// Shows that the size is taken again at each render, not only when the window opens.
TEST(PanelState, EdgeRenderMeasuresItsLanesFromTheWindow) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {640, 84}, PanelStyle::Edge, false, game.model());
  EXPECT_EQ(panel.state().corner_size, (LogicalSize{640, 84}));
  panel.window().set_viewport_size({900, 84});
  t.run_until_idle();
  // Changes nothing itself; the notification asks for a new render, which then picks up the 900 px
  // width.
  panel.update([](Panel&, ui::Context<Panel>& cx) { cx.notify(); });
  EXPECT_EQ(panel.state().corner_size, (LogicalSize{900, 84}));
}

// Runs one panel through every kind of dock event in turn. The order matters, as each event is
// applied on top of what the earlier ones left behind.
TEST(PanelState, SetLayoutUnfoldsAndDockEventsSetTheirFields) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {300, 620}, PanelStyle::Side, false, game.model());
  panel.update([](Panel& p, ui::Context<Panel>& cx) { p.set_collapsed(true, cx); });
  // Fold first, then set the layout: the flag has to be true beforehand for the check that it is
  // cleared to mean anything.
  panel.update([](Panel& p, ui::Context<Panel>& cx) { p.set_layout(PanelStyle::Edge, true, cx); });
  EXPECT_FALSE(panel.state().collapsed);
  EXPECT_EQ(panel.state().mode, PanelStyle::Edge);
  EXPECT_TRUE(panel.state().flip);

  panel.dock(DockEvent{DockEvent::Layout{PanelStyle::Side, false, true}});
  EXPECT_EQ(panel.state().mode, PanelStyle::Side);
  EXPECT_FALSE(panel.state().flip);
  EXPECT_TRUE(panel.state().tab);
  panel.dock(hover_event(true, true));
  EXPECT_TRUE(panel.state().dimmed);
  EXPECT_TRUE(panel.state().interactive);
  panel.dock(scale_event(0.73f, 512, true));
  // Exact equality is fine for these floats, because the value is copied and not computed.
  EXPECT_EQ(panel.state().scale, 0.73f);
  EXPECT_EQ(panel.state().base_width, 512);
  EXPECT_TRUE(panel.state().forced_rack);
  // The panel is in the side style at this point, so the event is seen to switch it to Corner. The
  // pair of 30 and 40 has no field in PanelState.
  panel.dock(DockEvent{DockEvent::Moved{true, {30, 40}}});
  EXPECT_EQ(panel.state().mode, PanelStyle::Corner);
  EXPECT_TRUE(panel.state().flip);
  // Taken just before the event, so the whole state is compared and not only the fields set above.
  const PanelState before = panel.state();
  panel.dock(DockEvent{DockEvent::WindowGone{}});
  EXPECT_EQ(panel.state(), before);
  // A later layout without room problems draws the full panel again.
  panel.dock(DockEvent{DockEvent::Layout{PanelStyle::Side, false, false}});
  EXPECT_FALSE(panel.state().tab);
}

// The dock's no-room tab is a 28 px window: the panel draws its folded tab there, unfolded or
// not, and the tab's click asks to unfold.
TEST(PanelState, NoRoomTabDrawsTheFoldedTab) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {28, 200}, PanelStyle::Side, false, game.model());
  // Checked before the event as well, so the tab is known to come from the dock's flag and not
  // from the narrow window.
  EXPECT_EQ(panel.window().find("expand"), nullptr);
  panel.dock(DockEvent{DockEvent::Layout{PanelStyle::Side, false, true}});
  ASSERT_NE(panel.window().find("expand"), nullptr);
  // The tab replaces the side layout, header included; it is not drawn next to it.
  EXPECT_EQ(panel.window().find("reset"), nullptr);
  ASSERT_TRUE(t.click(panel.window(), "expand"));
  ASSERT_EQ(panel.commands().size(), 1u);
  // Byte 0 asks to unfold, although collapsed is already false: the button emits the same command
  // whichever flag brought the tab up.
  EXPECT_EQ(panel.commands()[0].byte(), 0);
}

// ---- the folded forms

TEST(FoldedForms, ListTheOtherSeatsOnly) {
  // The bar names each seat before its count, while the tab has room only for the counts, in the
  // same order.
  struct Case {
    const char* name;
    protocol::Rules rules;
    bool with_counts;
    std::vector<std::string> bar;
    std::vector<std::string> tab;
  } cases[] = {
      {"three seats",
       testing::three_player_rules(),
       true,
       {"记牌中", "上", "7", "下", "8", "⌃"},
       {"‹", "记\n牌", "7", "8"}},
      {"two players",
       [] {
         // Built in a lambda so that the fields can be set inside the table's initializer. With
         // two players a single opponent with 27 cards is listed.
         protocol::Rules r;
         r.player_count = 2;
         r.hand_count = 27;
         return r;
       }(),
       true,
       {"记牌中", "对", "27", "⌃"},
       {"‹", "记\n牌", "27"}},
      {"counts unknown",
       testing::three_player_rules(),
       false,
       {"记牌中", "上", "—", "下", "—", "⌃"},
       {"‹", "记\n牌", "—", "—"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    GameState game;
    game.rules = c.rules;
    // Drops the history of the seat that a two-player game does not have.
    if (c.rules.player_count == 2) game.snapshot.opposite_player_history.clear();
    // Without a known hand there is nothing to count from, so each listed seat shows a dash in
    // place of a number.
    if (!c.with_counts) game.snapshot.hand_cards.clear();
    // Both folded forms are opened from the same game, one window per style, so each row checks
    // that they agree on the counts.
    PanelWindow bar(t, {240, 28}, PanelStyle::Edge, false, game.model());
    bar.update([](Panel& p, ui::Context<Panel>& cx) { p.set_collapsed(true, cx); });
    EXPECT_EQ(texts_of(*bar.window().find("expand-bar")), c.bar);
    PanelWindow tab(t, {28, 200}, PanelStyle::Side, false, game.model());
    tab.update([](Panel& p, ui::Context<Panel>& cx) { p.set_collapsed(true, cx); });
    EXPECT_EQ(texts_of(*tab.window().find("expand")), c.tab);
  }
}

// ---- the side layout

TEST(SideLayout, HeaderStatusAndFoldGlyph) {
  // The cases vary the round, the side and the connection. Round 0 drops the round text, a flip
  // turns the fold glyph round and moves the rounded corners to the left, and a lost connection
  // replaces the status text and its colour.
  struct Case {
    const char* name;
    std::string status;
    std::uint64_t game_count;
    bool flip;
    std::vector<std::string> header;
    const char* status_color;
    const char* radii;  // top-left, top-right, bottom-right, bottom-left
  } cases[] = {
      {"round shown",
       "记牌中",
       2,
       false,
       {"记牌中", "· 第 2 局", "↻", "⋯", "»"},
       "#D4D8DF",
       "0,8,8,0"},
      {"no round yet", "记牌中", 0, false, {"记牌中", "↻", "⋯", "»"}, "#D4D8DF", "0,8,8,0"},
      {"left of the game", "记牌中", 0, true, {"记牌中", "↻", "⋯", "«"}, "#D4D8DF", "8,0,0,8"},
      {"reconnecting",
       "连接中断",
       5,
       false,
       {"恢复连接中", "· 第 5 局", "↻", "⋯", "»"},
       "#FFAA3C",
       "0,8,8,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    GameState game;
    game.status = c.status;
    game.snapshot.game_count = c.game_count;
    PanelWindow panel(t, {300, 620}, PanelStyle::Side, c.flip, game.model());
    const ui::ElementNode& column = layout_of(panel.window());
    const ui::ElementNode& header = column.children.at(0).node();
    EXPECT_EQ(header.frame.size.height, 44);
    EXPECT_EQ(texts_of(header), c.header);
    // The header's second child holds the texts, with the status first; the round, when shown,
    // comes after it.
    const ui::ElementNode& status = header.children.at(1).node().children.at(0).node();
    EXPECT_EQ(hex(status.frame.style.text.color), c.status_color);
    const auto& r = column.frame.style.radii;
    // Joined into one string so that a failure shows all four corners at once. The square corners
    // are on the edge that faces the game.
    EXPECT_EQ(board::testing::detail::num(r.top_left) + "," +
                  board::testing::detail::num(r.top_right) + "," +
                  board::testing::detail::num(r.bottom_right) + "," +
                  board::testing::detail::num(r.bottom_left),
              c.radii);
  }
}

// A notice adds a child to the column, so the body moves from index 1 to index 2. The offsets tie
// the three together: the header ends at 44, the notice starts there, and the body follows 8 px
// below the notice.
TEST(SideLayout, NoticeSitsBetweenHeaderAndBodyAndTheBodyFadesWhileReconnecting) {
  ui::testing::TestApp t;
  GameState game;
  game.status = "连接中断，正在恢复本局";
  PanelWindow panel(t, {300, 620}, PanelStyle::Side, false, game.model());
  const ui::ElementNode& column = layout_of(panel.window());
  // Guards the fixed indexes used in the rest of the test.
  ASSERT_EQ(column.children.size(), 4u);
  const ui::ElementNode& notice = column.children[1].node();
  EXPECT_EQ(texts_of(notice),
            std::vector<std::string>{"网络中断，正在恢复同一会话。数字可能已过期。"});
  EXPECT_EQ(hex(notice.frame.style.background.color), "#FFAA3C1F");
  EXPECT_EQ(hex(notice.frame.style.border_color), "#FFAA3C40");
  EXPECT_EQ(hex(notice.frame.style.text.color), "#FFAA3C");
  EXPECT_EQ(notice.frame.bounds.top(), 44);
  EXPECT_EQ(column.children[2].node().frame.bounds.top(), notice.frame.bounds.bottom() + 8);
  // The fading belongs to the body alone; the part below it keeps full opacity, as the next check
  // shows.
  EXPECT_EQ(column.children[2].node().frame.style.opacity, look::kNetworkLostOpacity);
  EXPECT_EQ(column.children[3].node().frame.style.opacity, 1);
  // Long enough to wrap inside the panel's width rather than run out of it.
  EXPECT_LE(notice.frame.bounds.right(), 300 - 14);
}

TEST(SideLayout, GridShowsEveryRankAndTheHintOnlyBeforeCounts) {
  // Both runs expect the same 15 labels, so the grid keeps its shape before any count is known and
  // only the hint comes and goes.
  for (bool counts_known : {true, false}) {
    SCOPED_TRACE(counts_known);
    ui::testing::TestApp t;
    GameState game;
    game.prefs.hide_finished = true;  // not for the side grid
    if (!counts_known) game.snapshot.hand_cards.clear();
    PanelWindow panel(t, {300, 620}, PanelStyle::Side, false, game.model());
    // Index 1 is the body here because no connection is lost and so no notice stands before it.
    const ui::ElementNode& body = layout_of(panel.window()).children.at(1).node();
    const ui::ElementNode& rack = body.children.at(0).node();
    const ui::ElementNode& grid = rack.children.at(0).node();
    // Three rows of five cells hold the 15 ranks.
    ASSERT_EQ(grid.children.size(), 3u);
    std::vector<std::string> labels;
    for (const auto& row : grid.children) {
      EXPECT_EQ(row.node().children.size(), 5u);
      for (const auto& cell : row.node().children) {
        labels.push_back(texts_of(cell.node()).at(0));
        // Five cells share 272 px with four gaps of 5 px, which leaves 252 / 5 = 50.4 px each. The
        // tolerance absorbs float rounding.
        EXPECT_NEAR(cell.node().frame.size.width, (272 - 4 * 5) / 5.0f, 0.01);
      }
    }
    // Read row by row, the labels run from the highest rank down to the lowest.
    EXPECT_EQ(labels, (std::vector<std::string>{"大", "小", "2", "A", "K", "Q", "J", "10", "9", "8",
                                                "7", "6", "5", "4", "3"}));
    // The hint is the rack's second child and is absent, not merely hidden, once counts are known.
    EXPECT_EQ(rack.children.size(), counts_known ? 1u : 2u);
    if (!counts_known) {
      EXPECT_EQ(texts_of(rack.children[1].node()),
                std::vector<std::string>{"看到完整手牌后自动开始"});
    }
  }
}

// ---- the corner layout

TEST(CornerLayout, BadgeReadsTheRoundOrTheStatus) {
  // A lost connection wins over the round number, so round 5 is not shown in the last case;
  // otherwise the round is shown, and the status text stands in when the round is 0.
  struct Case {
    const char* name;
    std::string status;
    std::uint64_t game_count;
    bool hand_known;
    std::string text;
    const char* dot;
  } cases[] = {
      {"counting, round 3", "记牌中", 3, true, "第 3 局", "#3ECF8E"},
      {"round 0", "记牌中", 0, true, "记牌中", "#3ECF8E"},
      {"waiting for the hand", "", 4, false, "第 4 局", "#3ECF8E"},
      {"reconnecting", "连接中断", 5, true, "恢复连接中", "#FFAA3C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    GameState game;
    game.status = c.status;
    game.snapshot.game_count = c.game_count;
    if (!c.hand_known) game.snapshot.hand_cards.clear();
    PanelWindow panel(t, {838, 82}, PanelStyle::Corner, false, game.model());
    panel.dock(scale_event(1.0f, 838));
    const ui::ElementNode* card = panel.window().find("corner-panel");
    ASSERT_NE(card, nullptr);
    // The card's first child is the body and its second the badge.
    const ui::ElementNode& badge = card->children.at(1).node();
    EXPECT_EQ(texts_of(badge), std::vector<std::string>{c.text});
    EXPECT_EQ(hex(badge.children.at(0).node().frame.style.background.color), c.dot);
    // Above the card's top edge, 10 px in from its right (both measured inside its border).
    EXPECT_EQ(badge.frame.bounds.top(), card->frame.bounds.top() + 1 - 20);
    EXPECT_EQ(badge.frame.bounds.right(), card->frame.bounds.right() - 1 - 10);
  }
}

TEST(CornerLayout, ToolbarButtonsByState) {
  // The swap label names the corner the panel would move to, so it is the opposite of the current
  // one. The rack-only button is missing in just one case, when the dock forces the rack and the
  // user has not asked for it; with the preference on, it stays so that the choice can be undone.
  struct Case {
    const char* name;
    bool rack_only, forced_rack, flip;
    std::vector<std::string> ids;
    std::vector<std::string> labels;
  } cases[] = {
      {"full layout",
       false,
       false,
       false,
       {"t-reset", "t-swap", "t-mini", "t-console"},
       {"↻ 重新记牌", "⇅ 移到右下", "— 只看牌架", "⚙"}},
      {"bottom corner",
       false,
       false,
       true,
       {"t-reset", "t-swap", "t-mini", "t-console"},
       {"↻ 重新记牌", "⇅ 移到右上", "— 只看牌架", "⚙"}},
      {"rack only",
       true,
       false,
       false,
       {"t-reset", "t-swap", "t-mini", "t-console"},
       {"↻ 重新记牌", "⇅ 移到右下", "▭ 完整", "⚙"}},
      {"no room for the full layout",
       false,
       true,
       false,
       {"t-reset", "t-swap", "t-console"},
       {"↻ 重新记牌", "⇅ 移到右下", "⚙"}},
      {"rack only without room",
       true,
       true,
       true,
       {"t-reset", "t-swap", "t-mini", "t-console"},
       {"↻ 重新记牌", "⇅ 移到右上", "▭ 完整", "⚙"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    GameState game;
    game.prefs.corner_rack_only = c.rack_only;
    // Either reason for showing only the rack gives the narrow width, and the window includes the
    // toolbar's room because the panel is interactive.
    const ui::Size size = corner_window_size(c.rack_only || c.forced_rack ? 370 : 838, 1, true);
    PanelWindow panel(t, size, PanelStyle::Corner, c.flip, game.model());
    panel.dock(scale_event(1.0f, c.rack_only || c.forced_rack ? 370 : 838, c.forced_rack));
    panel.dock(hover_event(false, true));
    // The toolbar comes after the card in the tree, or before it when it sits above.
    std::vector<std::string> ids = ids_of(panel.window());
    // Checks the position of the card first, as the erase below removes that same end of the list
    // and leaves only the buttons.
    ASSERT_EQ(c.flip ? ids.back() : ids.front(), "corner-panel");
    ids.erase(c.flip ? ids.end() - 1 : ids.begin());
    EXPECT_EQ(ids, c.ids);
    std::vector<std::string> labels;
    // at(0) needs a text in every button, which holds for the gear as well, since its glyph is a
    // text.
    for (const auto& id : ids) labels.push_back(texts_of(*panel.window().find(id)).at(0));
    EXPECT_EQ(labels, c.labels);

    // The toolbar fits the window the dock grows for it, below the card or above it.
    const ui::ElementNode* card = panel.window().find("corner-panel");
    const ui::ElementNode* first = panel.window().find("t-reset");
    if (c.flip) {
      EXPECT_LT(first->frame.bounds.bottom(), card->frame.bounds.top());
      // The 4 px around the button must also lie inside the window; the 0.01 allows for float
      // rounding.
      EXPECT_GE(first->frame.bounds.top() - 4, -0.01f);
    } else {
      EXPECT_GT(first->frame.bounds.top(), card->frame.bounds.bottom());
      // Mirror of the check above: here the toolbar is at the bottom, so the limit is the window's
      // height.
      EXPECT_LE(first->frame.bounds.bottom() + 4, size.height + 0.01f);
    }
  }
}

TEST(CornerLayout, RackOnlyCardHugsTheRackAtTheRightEdge) {
  ui::testing::TestApp t;
  GameState game;
  game.prefs.corner_rack_only = true;
  game.prefs.hide_finished = true;
  const std::size_t columns = 11;  // four ranks of the game are finished
  // Each column takes 22 px and a 1 px gap except after the last: 23 * 11 - 1 = 252.
  const float rack = 23.0f * columns - 1;
  PanelWindow panel(t, corner_window_size(rack + 26, 1, false), PanelStyle::Corner, false,
                    game.model());
  panel.dock(scale_event(1.0f, rack + 26));
  const ui::ElementNode* card = panel.window().find("corner-panel");
  ASSERT_NE(card, nullptr);
  // 24 + 252 + 2 = 278, the same as the window's 252 + 26, so the card fills the width and its
  // right edge falls on the window's.
  EXPECT_NEAR(card->frame.size.width, 24 + rack + 2, 0.01);
  EXPECT_NEAR(card->frame.bounds.right(), rack + 26, 0.01);
  const ui::ElementNode& body = card->children.at(0).node();
  ASSERT_EQ(body.children.size(), 1u);  // the rack, no lanes
  EXPECT_EQ(body.children[0].node().children.at(0).node().children.size(), columns);
}

// Uses a scale of 0.3 to separate two rules: the card's frame follows the scale, while the cards
// in the rack stop shrinking at one half.
TEST(CornerLayout, SmallScalesKeepTheBodyAtHalfSize) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, corner_window_size(638, 0.3f, false), PanelStyle::Corner, false,
                    game.model());
  panel.dock(scale_event(0.3f, 638));
  const ui::ElementNode* card = panel.window().find("corner-panel");
  ASSERT_NE(card, nullptr);
  EXPECT_NEAR(card->frame.style.radii.top_left, 3, 1e-4);
  // 62 * 0.3 = 18.6, so the card's height has no lower limit at one half.
  EXPECT_NEAR(card->frame.size.height, 62 * 0.3f, 1e-4);
  const ui::ElementNode& badge = card->children.at(1).node();
  // The badge's inset follows the scale too: 10 px becomes 3, measured inside a border that stays
  // 1 px wide.
  EXPECT_NEAR(badge.frame.bounds.right(), card->frame.bounds.right() - 1 - 3, 1e-4);
  const ui::ElementNode& rack = card->children[0].node().children[0].node().children[0].node();
  const ui::ElementNode& face = rack.children.at(0).node().children.at(0).node();
  EXPECT_NEAR(face.frame.size.height, 13, 1e-4);
  // Half of the 22 px column; at 0.3 it would have been 6.6.
  EXPECT_NEAR(rack.children.at(0).node().frame.size.width, 11, 1e-4);
}

// Two kinds of fading act on different elements: a lost connection fades only the card's body,
// while dimming fades the whole layout, badge included.
TEST(CornerLayout, OpacityOfTheFadedPanelAndOfTheBodyWhileReconnecting) {
  ui::testing::TestApp t;
  GameState game;
  game.status = "连接中断";
  PanelWindow panel(t, corner_window_size(838, 1, true), PanelStyle::Corner, false, game.model());
  panel.dock(scale_event(1.0f, 838));
  panel.dock(hover_event(false, true));
  // Used only until the next dock event; after it the layout is fetched again.
  const ui::ElementNode& layout = layout_of(panel.window());
  EXPECT_EQ(layout.frame.style.opacity, 1);
  const ui::ElementNode* card = panel.window().find("corner-panel");
  EXPECT_EQ(card->children.at(0).node().frame.style.opacity, look::kNetworkLostOpacity);
  EXPECT_EQ(card->children.at(1).node().frame.style.opacity, 1);    // the badge
  EXPECT_EQ(layout.children.back().node().frame.style.opacity, 1);  // the toolbar
  EXPECT_EQ(hex(card->frame.style.border_color), "#5B97BD");
  // The alpha EB is 235 of 255, about 0.92, the same as PanelState's default opacity.
  EXPECT_EQ(hex(card->frame.style.background.color), "#17191EEB");

  // The panel gives up the mouse in the same event, so the border changes back to the dark colour
  // along with the fade.
  panel.dock(hover_event(true, false));
  EXPECT_EQ(layout_of(panel.window()).frame.style.opacity, look::kDimmedOpacity);
  EXPECT_EQ(hex(panel.window().find("corner-panel")->frame.style.border_color), "#00000073");
}

// The corner and edge rack rows drop finished ranks when asked; the lanes take what is left of
// the base width.
TEST(CornerLayout, RackRowsAndLaneWidths) {
  // Corner columns step by 23 px with a gap of 1, edge columns by 29 with a gap of 2. Fifteen
  // columns give 344 and 433, and the eleven left after hiding finished ranks give 252 and 317.
  // The lanes start after 12 of padding, the rack and 8 more.
  struct Case {
    const char* name;
    PanelStyle mode;
    ui::Size size;
    float scale, base_width;
    bool hide_finished;
    std::size_t columns;
    float rack_width;
    float lanes_left;
  } cases[] = {
      {"corner", PanelStyle::Corner, {838, 82}, 1, 838, false, 15, 344, 12 + 344 + 8},
      {"corner hiding", PanelStyle::Corner, {838, 82}, 1, 838, true, 11, 252, 12 + 252 + 8},
      {"corner at 0.8",
       PanelStyle::Corner,
       {670, 70},
       0.8f,
       838,
       false,
       15,
       344 * 0.8f,
       (12 + 344 + 8) * 0.8f},
      {"edge", PanelStyle::Edge, {1000, 84}, 1, 640, false, 15, 29 * 15 - 2, 12 + 433 + 8},
      {"edge hiding", PanelStyle::Edge, {1000, 84}, 1, 640, true, 11, 29 * 11 - 2, 12 + 317 + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    GameState game;
    game.prefs.hide_finished = c.hide_finished;
    PanelWindow panel(t, c.size, c.mode, false, game.model());
    panel.dock(scale_event(c.scale, c.base_width));
    const ui::ElementNode& layout = layout_of(panel.window());
    // The corner's body sits inside its card, whereas the edge layout is itself the body, so the
    // same child paths work for both from here on.
    const ui::ElementNode& body = c.mode == PanelStyle::Corner
                                      ? panel.window().find("corner-panel")->children[0].node()
                                      : layout;
    // The rack section is the body's first child and the row of columns is the first child of
    // that.
    const ui::ElementNode& rack = body.children.at(0).node().children.at(0).node();
    EXPECT_EQ(rack.children.size(), c.columns);
    EXPECT_NEAR(rack.frame.size.width, c.rack_width, 1e-3);
    // The border is not scaled, so it is added after the scaled offset: at 0.8 the lanes start at
    // 1 + 364 * 0.8 = 292.2.
    const float origin = c.mode == PanelStyle::Corner ? 1 : 0;  // the card's border
    EXPECT_NEAR(body.children.at(1).node().frame.bounds.left(), origin + c.lanes_left, 1e-3);
  }
}

}  // namespace
}  // namespace vantorel::panel
