#pragma once

// Test support: the controller against its fakes, drawn by the real console pages in a headless
// 760 x 620 window, with the program's icons and animations on the app's virtual clock.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "assets/assets.h"
#include "console/testing/console_harness.h"
#include "console_view/console_view.h"
#include "ui/testing/test_app.h"
#include "ui/window.h"
#include "widgets/animations.h"
#include "widgets/testing/style_dump.h"

namespace vantorel::console_view::testing {

// Forgets what earlier windows of this test program animated, so every harness starts afresh.
struct FreshAnimations {
  FreshAnimations() { widgets::animation_store() = widgets::AnimationStore(true); }
};

class ViewHarness {
 public:
  ViewHarness() : animations_(h.t.app()) {
    h.t.app().set_asset_source(std::make_shared<assets::Assets>());
  }

  // Opens the console window; the login restore of the start-up is left waiting unless
  // `settle_login` (then nobody is logged in).
  void start(console::StartOptions options = {}, bool settle_login = true) {
    h.start(std::move(options), [](console::ConsolePorts& p) { p.render = render_console; });
    if (settle_login) h.run_jobs();
  }
  ui::Window& w() { return *h.console_window(); }
  const console::Console& c() { return h.c(); }
  template <class F>
  void act(F&& f) {
    h.act(std::forward<F>(f));
  }
  // Logged in with a stored label; the account record with a user id when given.
  void log_in(std::optional<std::string> label = "138****0000",
              std::optional<std::string> user_id = std::nullopt) {
    act([&](console::Console& c, auto& cx) {
      c.session_id = "login-1";
      c.prefs.account_label = label;
      if (user_id) c.account = control::AccountRecord{user_id, "13800000000"};
      cx.notify();
    });
  }
  std::string dump() {
    h.t.run_until_idle();
    return widgets::testing::style_dump(w());
  }
  ui::ElementNode* find(std::string_view path) {
    w().prepare_frame();
    return w().find(path);
  }
  bool has(std::string_view path) { return find(path) != nullptr; }
  ui::Bounds bounds(std::string_view path) {
    ui::ElementNode* n = find(path);
    return n ? n->frame.bounds : ui::Bounds{};
  }

  console::fake::ConsoleHarness h;

 private:
  FreshAnimations fresh_;
  widgets::AppAnimations animations_;
};

inline std::string golden_lines_around(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb, section;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return {};
    if (more_a && la.starts_with("== ")) section = la;
    if (!more_a || !more_b || la != lb)
      return "line " + std::to_string(line) + " in " + section + "\n- " + la + "\n+ " + lb + "\n";
  }
}

// Empty when `actual` matches src/console_view/testdata/<name> (VANTOREL_UPDATE_GOLDEN=1
// rewrites it), else where it differs first.
inline std::string golden(const std::string& name, const std::string& actual) {
  const std::string dir = std::string(VANTOREL_SOURCE_DIR) + "/src/console_view/testdata";
  std::string outcome = ui::testing::compare_golden(dir, name, actual);
  if (outcome.empty()) return outcome;
  std::ifstream in(dir + "/" + name);
  std::stringstream stored;
  stored << in.rdbuf();
  return name + " differs at " + golden_lines_around(stored.str(), actual) +
         "(VANTOREL_UPDATE_GOLDEN=1 rewrites the file)";
}

}  // namespace vantorel::console_view::testing

namespace vantorel::console_view::testing {

// The texts under the element, joined in tree order.
inline std::string texts_under(const ui::ElementNode& n) {
  std::string out = n.kind == ui::ElementKind::text ? n.text : std::string();
  for (const ui::Element& c : n.children) out += texts_under(c.node());
  return out;
}

// The tab indexes of the tab stops of the last frame, in tree order.
inline void collect_tab_stops(const ui::ElementNode& n,
                              std::vector<std::pair<std::string, int>>& out) {
  if (n.tab_index && n.tab_stop.value_or(false)) out.emplace_back(n.id, *n.tab_index);
  for (const ui::Element& c : n.children) collect_tab_stops(c.node(), out);
}
inline std::vector<std::pair<std::string, int>> tab_stops(ui::Window& w) {
  w.prepare_frame();
  std::vector<std::pair<std::string, int>> out;
  if (ui::ElementNode* root = w.root_node()) collect_tab_stops(*root, out);
  return out;
}

}  // namespace vantorel::console_view::testing
