#pragma once

// Test support: the game picker and the count menu drawn from a real controller (against the fakes
// of its ports) in a small console root of their own. The picker stands where the main page puts
// it, at the top of a 260 px card at (20, 54) with padding 14, so its tiles get the 230 px they
// have in the program; the count menu is the root's last layer, over the whole 760 x 620 window.

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "assets/assets.h"
#include "console/testing/fake_ports.h"
#include "console_view/pages.h"
#include "protocol/selection.h"
#include "ui/testing/test_app.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/palette.h"
#include "widgets/testing/style_dump.h"

namespace vantorel::console_view::testing {

inline constexpr ui::Point kCardOrigin = {20, 54};

inline ui::Element picker_root(console::Console& c, ui::Window& w,
                               ui::Context<console::Console>& cx) {
  using widgets::hex_color;
  ui::Element card = ui::div()
                         .id("inspector")
                         .absolute()
                         .left(kCardOrigin.x)
                         // A taller window moves the card down, as a scroll moves the chips: the
                         // page changes place without the controller changing.
                         .top(kCardOrigin.y + w.viewport_size().height - 620)
                         .w(260)
                         .p(14)
                         .flex_col()
                         .rounded(widgets::RADIUS_CARD)
                         .bg(hex_color(widgets::SURFACE))
                         .border_1()
                         .border_color(hex_color(widgets::HAIRLINE))
                         .child(render_game_picker(c, w, cx));
  ui::Element root = widgets::with_focus_navigation(
      c.focus_visible, ui::div()
                           .id("console")
                           .relative()
                           .size_full()
                           .track_focus(c.focus_handle)
                           .bg(hex_color(widgets::WINDOW_BACKGROUND))
                           .font_family(std::string(widgets::FONT_FAMILY_UI))
                           .text_color(hex_color(widgets::INK))
                           .child(std::move(card))
                           .child(render_count_menu(c, w, cx)));
  // The main page's part: the first frame is over.
  c.rendered_once = true;
  widgets::request_frame_while_animating(w);
  return root;
}

// The custom deck for four players, as the catalogue starts it.
inline void select_custom(prefs::Prefs& p) {
  p.selection = protocol::Selection::for_game("自定义").with_people(4);
}

class PickerFixture {
 public:
  explicit PickerFixture(ui::testing::TestAppOptions options = {})
      : t(options), animations_(t.app()) {
    // The store is the thread's: keys of an earlier test's app would answer from its clock.
    widgets::animation_store() = widgets::AnimationStore(t.app().animations_enabled());
    t.app().set_asset_source(std::make_shared<assets::Assets>());
  }

  // Starts the controller with the stored prefs changed by `adjust`.
  void start(const std::function<void(prefs::Prefs&)>& adjust = {}) {
    if (adjust) adjust(world.prefs->stored);
    console::ConsolePorts ports = world.ports();
    ports.render = picker_root;
    weak = console::open_console_window(t.app(), console::StartOptions{}, std::move(ports));
    if (auto c = weak.upgrade()) window_handle = c->read(t.app()).console_window;
    t.run_until_idle();
  }

  const console::Console& c() {
    auto strong = weak.upgrade();
    if (!strong) std::abort();
    return strong->read(t.app());
  }
  template <class F>
  void act(F&& f) {
    weak.update(t.app(), [&](console::Console& c, ui::Context<console::Console>& cx) { f(c, cx); });
    t.run_until_idle();
  }
  ui::Window& window() { return *t.app().window(window_handle); }
  ui::ElementNode* find(std::string_view path) {
    t.run_until_idle();
    return window().find(path);
  }
  ui::Bounds bounds(std::string_view path) {
    ui::ElementNode* n = find(path);
    return n ? n->frame.bounds : ui::Bounds{};
  }
  std::string dump() {
    t.run_until_idle();
    return widgets::testing::style_dump(window());
  }
  // Lets every animation finish.
  void settle() { t.advance(std::chrono::milliseconds(1000)); }

  ui::testing::TestApp t;
  console::fake::FakeWorld world;
  ui::WeakEntity<console::Console> weak;
  ui::WindowHandle window_handle;

 private:
  widgets::AppAnimations animations_;
};

// Empty when `actual` matches src/console_view/testdata/<name> (rewritten instead with
// VANTOREL_UPDATE_GOLDEN=1), else where they first differ.
inline std::string golden(const std::string& name, const std::string& actual) {
  return ui::testing::compare_golden(
      std::string(VANTOREL_SOURCE_DIR) + "/src/console_view/testdata", name, actual);
}

}  // namespace vantorel::console_view::testing
