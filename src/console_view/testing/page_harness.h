#pragma once

// Test support: one console page inside a minimal console root of the tests' own, in the real
// 760 x 620 console window of the controller harness. The root keeps the window's frame (a 44 px
// title strip above the body, the console's font, ink and background) and places the page where
// the real root does: the table section at the right of the main page's body row, the window
// picker filling the body. Animations follow the app's virtual clock.

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "assets/assets.h"
#include "console/testing/console_harness.h"
#include "console_view/pages.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/palette.h"
#include "widgets/testing/style_dump.h"

namespace vantorel::console_view::testing {

enum class Page { table_section, window_picker };

inline ui::Element page_root(Page page, console::Console& c, ui::Window& w,
                             ui::Context<console::Console>& cx) {
  ui::Element body = ui::div().id("body").flex_1().min_h_0().flex_col();
  if (page == Page::window_picker) {
    body = std::move(body).child(render_window_picker(c, w, cx));
  } else {
    // The main page's body row: 260 left column, gap 20, the section; 10 above, 14 below, and
    // the 64 px footer under it.
    body = std::move(body)
               .child(ui::div()
                          .id("main-row")
                          .flex_1()
                          .min_h_0()
                          .px(20)
                          .pt(10)
                          .pb(14)
                          .flex_row()
                          .gap(20)
                          .child(ui::div().id("left-column").w(260).flex_none())
                          .child(render_table_section(c, w, cx)))
               .child(ui::div().id("footer").h(64).flex_none());
  }
  ui::Element root = widgets::with_focus_navigation(
      c.focus_visible, ui::div()
                           .id("console")
                           .size_full()
                           .track_focus(c.focus_handle)
                           .flex_col()
                           .bg(widgets::hex_color(widgets::WINDOW_BACKGROUND))
                           .font_family(std::string(widgets::FONT_FAMILY_UI))
                           .text_color(widgets::hex_color(widgets::INK))
                           .text_size(widgets::FONT_SIZE_BODY)
                           .child(ui::div().id("title-bar").h(44).flex_none())
                           .child(std::move(body)));
  widgets::request_frame_while_animating(w);
  return root;
}

// The node with `id` anywhere under `n`, or null.
inline const ui::ElementNode* find_node(const ui::ElementNode& n, std::string_view id) {
  if (n.id == id) return &n;
  for (const ui::Element& c : n.children)
    if (const ui::ElementNode* found = find_node(c.node(), id)) return found;
  return nullptr;
}

// The controller harness with the console window showing `page`.
class PageHarness {
 public:
  explicit PageHarness(Page page) : animations_(h.t.app()) {
    h.t.app().set_asset_source(std::make_shared<assets::Assets>());
    page_ = page;
  }

  // Starts the controller with the page as its render port; `adjust` may change the ports.
  void start(console::StartOptions options = {},
             const std::function<void(console::ConsolePorts&)>& adjust = {}) {
    const Page page = page_;
    h.start(std::move(options), [&](console::ConsolePorts& ports) {
      ports.render = [page](console::Console& c, ui::Window& w, ui::Context<console::Console>& cx) {
        return page_root(page, c, w, cx);
      };
      if (adjust) adjust(ports);
    });
    h.run_jobs();
  }

  ui::Window& window() {
    ui::Window* w = h.console_window();
    if (w == nullptr) std::abort();
    return *w;
  }

  // The page's tree as the golden files hold it.
  std::string dump() {
    h.t.run_until_idle();
    return widgets::testing::style_dump(window());
  }

  // Changes the controller in one update, as a handler does, and asks for a redraw; an empty
  // change does nothing.
  void set(const std::function<void(console::Console&, ui::Context<console::Console>&)>& f) {
    if (!f) return;
    h.act([&](console::Console& c, ui::Context<console::Console>& cx) {
      f(c, cx);
      cx.notify();
    });
  }

  // The element with `id` in the page as it is drawn now, or null.
  const ui::ElementNode* node(std::string_view id) {
    dump();
    return find_node(*window().root_node(), id);
  }
  bool exists(std::string_view id) { return node(id) != nullptr; }

  // Paints the window into the build folder as `name` for a person to look at; false when it
  // cannot be written.
  bool save_screenshot(const std::string& name) {
    auto image = h.t.screenshot(window());
    const std::string path = std::string(VANTOREL_BINARY_DIR) + "/" + name;
    return image.save(path.c_str());
  }

  console::fake::ConsoleHarness h;

 private:
  widgets::AppAnimations animations_;
  Page page_;
};

// All text of the subtree, joined with "|".
inline void collect_text(const ui::ElementNode& n, std::string& out) {
  if (n.kind == ui::ElementKind::text) {
    if (!out.empty()) out += "|";
    out += n.text;
  }
  for (const ui::Element& c : n.children) collect_text(c.node(), out);
}

inline std::string text_of(const ui::ElementNode* n) {
  std::string out;
  if (n != nullptr) collect_text(*n, out);
  return out;
}

// Empty when `actual` matches src/console_view/testdata/<name> (rewritten instead with
// VANTOREL_UPDATE_GOLDEN=1), else the difference.
inline std::string golden(const std::string& name, const std::string& actual) {
  return ui::testing::compare_golden(
      std::string(VANTOREL_SOURCE_DIR) + "/src/console_view/testdata", name, actual);
}

}  // namespace vantorel::console_view::testing
