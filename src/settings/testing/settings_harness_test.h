#pragma once

// Test support: the console controller against the fakes of every port, with the real settings
// window as its opener, the program's icons, and animations on the app's virtual clock. Tests
// open the window through the controller's own launcher, as the console's "settings" chip does.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "assets/assets.h"
#include "console/testing/console_harness.h"
#include "settings/settings_window.h"
#include "ui/testing/test_app.h"
#include "widgets/animations.h"
#include "widgets/testing/style_dump.h"

namespace vantorel::settings::testing {

class SettingsHarness {
 public:
  SettingsHarness() : animations_(h.t.app()) {
    h.t.app().set_asset_source(std::make_shared<assets::Assets>());
  }

  // Starts the controller; the settings opener is the real one.
  void start(console::StartOptions options = {}) {
    h.start(std::move(options),
            [](console::ConsolePorts& p) { p.open_settings_window = open_settings_window; });
    h.run_jobs();
  }

  // Presses the console's "settings" chip (through its handler) and gives the window it shows;
  // null when none is open.
  ui::Window* press_settings() {
    h.act([](console::Console& c, ui::Context<console::Console>& cx) { c.open_settings(cx); });
    const auto& handle = h.c().settings_window;
    return handle ? h.t.app().window(*handle) : nullptr;
  }

  // Starts the controller and opens the window; aborts when it does not open.
  ui::Window& open() {
    if (!h.alive()) start();
    ui::Window* w = press_settings();
    if (!w) std::abort();
    settle();
    return *w;
  }

  // Lets every switch and segment animation end.
  void settle() {
    h.t.run_until_idle();
    h.t.advance(std::chrono::milliseconds(600));
    h.t.run_until_idle();
  }

  // Scrolls the settings page to its end and clicks the "识别预览" row, as the user does.
  bool click_preview_row(ui::Window& w) {
    if (!h.t.scroll(w, "settings-scroll", 4000)) return false;
    settle();
    return h.t.click(w, "open-preview");
  }

  template <class F>
  void act(F&& f) {
    h.act(std::forward<F>(f));
  }
  const console::Console& c() { return h.c(); }
  console::fake::FakePrefs& prefs() { return *h.world.prefs; }

  std::string dump(ui::Window& w) {
    settle();
    return widgets::testing::style_dump(w);
  }

  // The texts under the element at `path`, joined with "|" ("" when it is missing).
  std::string texts_of(ui::Window& w, std::string_view path) {
    h.t.run_until_idle();
    const ui::ElementNode* n = w.find(path);
    if (!n) return "";
    std::string out;
    collect(*n, out);
    return out;
  }

  console::fake::ConsoleHarness h;

 private:
  static void collect(const ui::ElementNode& n, std::string& out) {
    if (n.kind == ui::ElementKind::text && !n.text.empty()) {
      if (!out.empty()) out += "|";
      out += n.text;
    }
    for (const ui::Element& child : n.children) collect(child.node(), out);
  }

  widgets::AppAnimations animations_;
};

// Empty when `actual` matches src/settings/testdata/<name> (VANTOREL_UPDATE_GOLDEN=1 rewrites it).
inline std::string golden(const std::string& name, const std::string& actual) {
  return ui::testing::compare_golden(std::string(VANTOREL_SOURCE_DIR) + "/src/settings/testdata",
                                     name, actual);
}

}  // namespace vantorel::settings::testing
