// The program's card panel and AI strip windows: the real views in their windows, fed through the
// controller's calls, the panel's buttons reported back, and shown or hidden by the UI itself.

#include "console/overlay_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/rank_fonts.h"
#include "console/console.h"
#include "console/testing/console_harness.h"
#include "panel/panel_prefs.h"
#include "ui/testing/test_app.h"

namespace vantorel::console {
namespace {

// Walks the tree depth first, adding a node's own text before those of its children, so the output
// follows the order of the tree.
void collect_texts(const ui::ElementNode& n, std::vector<std::string>& out) {
  if (n.kind == ui::ElementKind::text) out.push_back(n.text);
  for (const auto& c : n.children) collect_texts(c.node(), out);
}
// Every text the window draws now.
std::string texts_of(ui::Window& w) {
  // The tree is rebuilt first, so the texts reflect the latest update and not an earlier frame. A
  // window without a root gives an empty string.
  w.prepare_frame();
  std::vector<std::string> texts;
  if (w.root_node()) collect_texts(*w.root_node(), texts);
  std::string joined;
  // The separator follows every text, so "a" and "b" give "a|b|". It also keeps a search from
  // matching across the border of two neighbouring texts.
  for (const auto& t : texts) joined += t + "|";
  return joined;
}

ui::WindowOptions popup(ui::Size size, bool show) {
  ui::WindowOptions o;
  o.size = size;
  o.kind = ui::WindowKind::popup;
  o.focus = false;
  o.show = show;
  o.background = ui::WindowBackground::transparent;
  return o;
}

// Runs the real model builder on default preferences, then replaces the two texts, so a test can
// search for strings that could only have come from its own model.
panel::PanelModel model_titled(std::string title, std::string status) {
  prefs::Prefs prefs = prefs::Prefs::defaults();
  panel::PanelSource source(prefs);
  auto model = panel::build_panel_model(source);
  model.title = std::move(title);
  model.status = std::move(status);
  return model;
}

// One panel is taken through its whole life, and the steps build on each other: each fold or
// unfold check relies on the state the step before it left behind.
TEST(ProgramPanelView, DrawsWhatItIsHandedAndReportsItsButtonsUntilReleased) {
  ui::testing::TestApp t;
  assets::register_rank_fonts(t.app());
  auto views = make_overlay_views();
  std::vector<PanelCommand> commands;
  PanelOpening opening;
  opening.options = popup({300, 620}, true);
  opening.mode = panel::PanelStyle::Side;
  opening.title = "斗地主 · 3 人";
  // The callback writes to `commands` by reference. That vector is declared before `opened`, so it
  // is destroyed after the view that may still call back.
  auto opened = views->open_panel(t.app(), opening, [&](PanelCommand c) { commands.push_back(c); });
  ASSERT_TRUE(opened) << opened.error().full_text();
  auto& view = **opened;
  ui::Window* w = t.app().window(view.window());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->options().kind, ui::WindowKind::popup);
  EXPECT_EQ(view.native_handle(), std::nullopt) << "a headless window has no native id";
  ASSERT_NE(view.overlay_scale(), nullptr);
  EXPECT_EQ(view.overlay_scale()->current(), 1.0) << "the window's scale, for the dock thread";
  // Lets pending work finish before the texts are read; the same is done after each content change
  // below.
  t.run_until_idle();
  EXPECT_NE(texts_of(*w).find("斗地主 · 3 人"), std::string::npos);

  view.apply_model(model_titled("跑得快 · 4 人", "记牌中"));
  t.run_until_idle();
  const std::string drawn = texts_of(*w);
  EXPECT_NE(drawn.find("跑得快 · 4 人"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("记牌中"), std::string::npos) << drawn;

  // A button's command reaches the callback once, and the panel changes nothing by itself.
  ASSERT_TRUE(t.click(*w, "fold"));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], (PanelCommand{PanelCommand::SetCollapsed{true}}));
  EXPECT_EQ(w->find("expand"), nullptr);
  // Plays the controller's part: the click only asked for the fold, and this call carries it out.
  view.set_collapsed(true);
  t.run_until_idle();
  EXPECT_NE(w->find("expand"), nullptr) << "folded to the side tab";
  view.set_layout(panel::PanelStyle::Side, false);
  t.run_until_idle();
  EXPECT_EQ(w->find("expand"), nullptr) << "a new layout unfolds the panel";
  // The layout call just above unfolded the panel, so the tab found next can only come from this
  // event, whose last value is true.
  view.apply_dock_event({panel::DockEvent::Layout{panel::PanelStyle::Side, false, true}});
  t.run_until_idle();
  EXPECT_NE(w->find("expand"), nullptr) << "the dock's no-room tab";

  // This acts on the window directly and not through an entity update, so the result can be
  // checked without running the app first.
  view.set_window_shown(false);
  EXPECT_FALSE(w->shown());
  view.set_window_shown(true);
  EXPECT_TRUE(w->shown());

  // Released, the view reports nothing more; the window is the caller's to close.
  const ui::WindowHandle handle = view.window();
  // `view` refers to the object destroyed here and must not be used afterwards, which is why the
  // handle was copied beforehand.
  opened->reset();
  ASSERT_NE(t.app().window(handle), nullptr);
  // The dock event left the panel folded, so the button is there and the click lands. The count
  // still stays at 1, from the earlier fold click.
  ASSERT_TRUE(t.click(*t.app().window(handle), "expand"));
  EXPECT_EQ(commands.size(), 1u);
  t.app().close_window(handle);
}

TEST(ProgramPanelView, CallsAfterItsWindowClosedDoNothing) {
  ui::testing::TestApp t;
  assets::register_rank_fonts(t.app());
  PanelOpening opening;
  opening.options = popup({300, 620}, true);
  auto opened = make_overlay_views()->open_panel(t.app(), opening, [](PanelCommand) {});
  ASSERT_TRUE(opened);
  // The view object is still held while its window goes away. The calls that follow then meet a
  // dead entity reference and a handle that finds no window, and must return quietly.
  t.app().close_window((*opened)->window());
  t.run_until_idle();
  (*opened)->apply_model(model_titled("x", "y"));
  (*opened)->set_collapsed(true);
  (*opened)->set_window_shown(false);
  EXPECT_EQ((*opened)->native_handle(), std::nullopt);
}

TEST(ProgramStripView, OpensHiddenAndDrawsEachNewState) {
  ui::testing::TestApp t;
  assets::register_rank_fonts(t.app());
  StripOpening opening;
  opening.options = popup({400, 60}, false);
  opening.state.value = tracking::AiAdviceState::Computing{};
  auto opened = make_overlay_views()->open_strip(t.app(), opening);
  ASSERT_TRUE(opened) << opened.error().full_text();
  auto& view = **opened;
  ui::Window* w = t.app().window(view.window());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->shown()) << "the follow thread shows it";
  ASSERT_NE(view.overlay_scale(), nullptr);
  // Taken before the state changes, as the baseline for the comparison below. The texts can be
  // read although the window is hidden, because reading them prepares a frame itself.
  const std::string computing = texts_of(*w);
  tracking::AiAdviceState message_state;
  message_state.value = tracking::AiAdviceState::Message{"本局暂无建议"};
  // The strip was opened with compact left at false, so this one call changes both the content and
  // the layout.
  view.set_state(message_state, /*compact=*/true);
  t.run_until_idle();
  const std::string message = texts_of(*w);
  EXPECT_NE(message, computing);
  EXPECT_NE(message.find("本局暂无建议"), std::string::npos) << message;
  EXPECT_NE(message.find("AI建议"), std::string::npos) << "the compact panel's header";
  view.set_window_shown(true);
  EXPECT_TRUE(w->shown());
}

// The controller with the program's views: the demonstration panel is a real panel, its buttons
// reach the controller, and the tray hides the window itself when no dock thread runs.
TEST(ProgramOverlayViews, TheDemonstrationPanelDrawsTheDemoAndFoldsThroughTheController) {
  fake::ConsoleHarness h;
  assets::register_rank_fonts(h.t.app());
  // The hook swaps in the real views and leaves the other ports as the harness set them, so the
  // tray can still be driven by the test.
  h.start(fake::start_options(true),
          [](ConsolePorts& ports) { ports.overlay_views = make_overlay_views(); });
  ASSERT_TRUE(h.c().panel);
  ui::Window* w = h.t.app().window(h.c().panel->window);
  ASSERT_NE(w, nullptr);
  const std::string drawn = texts_of(*w);
  EXPECT_NE(drawn.find("斗地主 · 3 人"), std::string::npos) << drawn;
  // The round number matches the game_count of 3 in the demonstration snapshot.
  EXPECT_NE(drawn.find("第 3 局"), std::string::npos) << drawn;

  // No view call follows here, unlike in the first panel test: the click's command has to travel
  // through the callback to the controller, which then folds the panel.
  ASSERT_TRUE(h.t.click(*w, "fold"));
  h.t.run_until_idle();
  EXPECT_NE(w->find("expand"), nullptr) << "the controller folded the panel";
  ASSERT_TRUE(h.t.click(*w, "expand"));
  h.t.run_until_idle();
  EXPECT_EQ(w->find("expand"), nullptr);

  ASSERT_TRUE(h.world.tray->push(TrayCommand::TogglePanel));
  // The hidden state has to be reached before the next toggle is pushed. Otherwise the later wait
  // for a shown window could succeed on the state from before the first toggle.
  ASSERT_TRUE(h.settle_until([&] { return !w->shown(); }));
  EXPECT_TRUE(h.world.tray->last_status()->panel_hidden);
  ASSERT_TRUE(h.world.tray->push(TrayCommand::TogglePanel));
  ASSERT_TRUE(h.settle_until([&] { return w->shown(); }));

  // Ending the demonstration closes the panel's window.
  const ui::WindowHandle panel_window = h.c().panel->window;
  // The window's handle is copied before this call, so the check afterwards does not depend on the
  // controller still having a panel. Looking up a closed window by its handle gives null.
  h.act([](Console& c, auto& cx) { c.end_tracking(cx); });
  EXPECT_EQ(h.t.app().window(panel_window), nullptr);
}

}  // namespace
}  // namespace vantorel::console
