#pragma once

// Test support: a headless app for widget tests. Its animations follow the app's virtual clock,
// the icons come from the program's own assets, the focus keys are bound, and each window shows
// one page built by a function, wrapped in the console's focus navigation with a ring flag of its
// own.

#include "assets/assets.h"
#include "ui/testing/test_app.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/palette.h"
#include "widgets/testing/style_dump.h"

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::widgets::testing {

// Builds the page's content; tab stops take the page's ring flag.
using Build = std::function<ui::Element(const FocusRingFlag& ring)>;

struct WidgetPage {
  Build build;
  FocusRingFlag ring;
  std::size_t renders = 0;
  ui::Element render(ui::Window& w, ui::Context<WidgetPage>&) {
    ++renders;
    ui::Element root = with_focus_navigation(ring, ui::div()
                                                       .id("page")
                                                       .size_full()
                                                       .p(8)
                                                       .flex_col()
                                                       .items_start()
                                                       .gap(8)
                                                       .bg(hex_color(WINDOW_BACKGROUND))
                                                       .font_family(std::string(FONT_FAMILY_UI))
                                                       .text_color(hex_color(INK))
                                                       .child(build(ring)));
    request_frame_while_animating(w);
    return root;
  }
};

class WidgetHarness {
 public:
  explicit WidgetHarness(ui::testing::TestAppOptions options = {})
      : t_(options), animations_(t_.app()) {
    t_.app().set_asset_source(std::make_shared<assets::Assets>());
    bind_focus_keys(t_.app());
  }

  ui::testing::TestApp& t() { return t_; }
  ui::App& app() { return t_.app(); }

  // Opens a window showing `build()`; `ring` is the page's ring flag (a new one when null).
  ui::Window& open(Build build, ui::Size size = {360, 140}, FocusRingFlag ring = nullptr) {
    if (!ring) ring = make_focus_ring_flag();
    ui::Window& w = t_.open_window(size, [&](ui::Window&, ui::App& app) {
      last_page_ = app.new_entity_value(WidgetPage{std::move(build), ring});
      return last_page_;
    });
    return w;
  }
  ui::Entity<WidgetPage> last_page() const { return last_page_; }

  std::string dump(ui::Window& w) {
    t_.run_until_idle();
    return style_dump(w);
  }

 private:
  ui::testing::TestApp t_;
  AppAnimations animations_;
  ui::Entity<WidgetPage> last_page_;
};

// What a state dump does to the page before dumping it.
enum class Interaction { none, hover, press, keyboard_focus };

struct StateCase {
  StateCase(std::string n, Build b, Interaction i = Interaction::none, std::string t = {})
      : name(std::move(n)), build(std::move(b)), interaction(i), target(std::move(t)) {}
  std::string name;
  Build build;
  Interaction interaction;
  std::string target;  // the id path hovered or pressed
};

// One section per case ("== name ==" and the page's dump), each in a window of its own; a
// keyboard-focus case shows the rings and presses Tab once.
inline std::string state_dumps(WidgetHarness& h, const std::vector<StateCase>& cases,
                               ui::Size size = {360, 140}) {
  std::string out;
  for (const StateCase& c : cases) {
    FocusRingFlag ring = make_focus_ring_flag();
    ui::Window& w = h.open(c.build, size, ring);
    switch (c.interaction) {
      case Interaction::none:
        break;
      case Interaction::hover:
        h.t().hover(w, c.target);
        break;
      case Interaction::press:
        h.t().mouse_down(w, c.target);
        break;
      case Interaction::keyboard_focus:
        h.t().key(w, "tab");
        break;
    }
    out += "== " + c.name + " ==\n" + h.dump(w);
    h.app().close_window(w.handle());
  }
  return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Empty when `actual` matches the golden file src/widgets/testdata/<name> (rewritten instead with
// VANTOREL_UPDATE_GOLDEN=1), else the first differing lines with the section they belong to.
inline std::string golden(const std::string& name, const std::string& actual) {
  std::string dir = std::string(VANTOREL_SOURCE_DIR) + "/src/widgets/testdata";
  std::string outcome = ui::testing::compare_golden(dir, name, actual);
  if (outcome.empty()) return outcome;
  std::ifstream in(dir + "/" + name);
  if (!in) return outcome;
  std::stringstream stored;
  stored << in.rdbuf();
  auto want = lines_of(stored.str()), got = lines_of(actual);
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  std::string section;
  for (std::size_t j = i + 1; j-- > 0;)
    if (j < want.size() && want[j].starts_with("== ")) {
      section = want[j];
      break;
    }
  std::string out = name + " differs at line " + std::to_string(i + 1) + " in " + section + "\n";
  for (std::size_t j = i; j < i + 4; ++j) {
    if (j < want.size()) out += "- " + want[j] + "\n";
    if (j < got.size()) out += "+ " + got[j] + "\n";
  }
  return out + "(VANTOREL_UPDATE_GOLDEN=1 rewrites the file)";
}

}  // namespace vantorel::widgets::testing

// Fails the test with the first differing lines when `actual` differs from the golden file.
#define EXPECT_GOLDEN(name, actual)                                                            \
  do {                                                                                         \
    const std::string golden_difference_ = ::vantorel::widgets::testing::golden(name, actual); \
    EXPECT_TRUE(golden_difference_.empty()) << golden_difference_;                             \
  } while (0)
