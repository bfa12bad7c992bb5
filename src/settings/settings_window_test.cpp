// The settings window through the controller's launcher: one window at a time, brought back when
// pressed again and opened anew after it was closed, its options, the title and back button of each
// page, and where the keyboard focus goes after a page switch.
#include "settings/settings_window.h"

#include <gtest/gtest.h>

#include "settings/testing/settings_harness_test.h"

namespace vantorel::settings {
namespace {

using console::Console;
using testing::SettingsHarness;

TEST(SettingsWindow, OpensFixedSizedAndTitledWithItsOwnTitleBar) {
  SettingsHarness s;
  ui::Window& w = s.open();
  const ui::WindowOptions& o = w.options();
  EXPECT_EQ(o.size.width, 600);
  EXPECT_EQ(o.size.height, 680);
  EXPECT_FALSE(o.origin.has_value()) << "centred on the primary display";
  EXPECT_EQ(o.title, "设置");
  EXPECT_EQ(o.title_bar, ui::TitleBar::transparent);
  EXPECT_FALSE(o.resizable);
  EXPECT_FALSE(o.minimizable);
  EXPECT_TRUE(o.focus);
  EXPECT_TRUE(o.show);
  EXPECT_EQ(o.kind, ui::WindowKind::normal);
  EXPECT_EQ(o.background, ui::WindowBackground::opaque);
  // With a transparent system title bar, the program's own elements have to carry the close and
  // drag roles.
  EXPECT_EQ(w.find("settings-close")->control_area, ui::WindowControlArea::close);
  EXPECT_EQ(w.find("settings-drag")->control_area, ui::WindowControlArea::drag);
  EXPECT_FALSE(s.c().settings_preview);
}

// Counts all the application's windows, not just settings windows, so the tests compare it with an
// earlier count instead of a fixed number.
std::size_t open_windows(SettingsHarness& s) { return s.h.t.app().windows().size(); }

TEST(SettingsWindow, PressingAgainBringsTheSameWindowBackWithItsPage) {
  for (const bool minimised : {false, true}) {
    SettingsHarness s;
    ui::Window& w = s.open();
    const ui::WindowHandle first = w.handle();
    const std::size_t windows = open_windows(s);
    // Moving to the preview first makes the two outcomes distinguishable: a newly opened window
    // would start on the settings page, while the same window brought back still shows the
    // preview.
    ASSERT_TRUE(s.click_preview_row(w));
    if (minimised) w.minimize();
    ui::Window* again = s.press_settings();
    ASSERT_NE(again, nullptr);
    // The handle shows that it is the same window, and the unchanged count shows that no second
    // one was opened beside it.
    EXPECT_EQ(again->handle(), first) << minimised;
    EXPECT_EQ(open_windows(s), windows) << minimised;
    EXPECT_FALSE(again->minimized()) << minimised;
    EXPECT_TRUE(s.c().settings_preview) << "the page it showed stays";
    EXPECT_NE(again->find("preview-page"), nullptr) << minimised;
  }
}

TEST(SettingsWindow, AfterClosingOnThePreviewANewWindowOpensOnTheSettingsPage) {
  SettingsHarness s;
  ui::Window& w = s.open();
  const ui::WindowHandle first = w.handle();
  // Counted while the settings window is open, so closing it and opening another must lead back to
  // the same number.
  const std::size_t windows = open_windows(s);
  ASSERT_TRUE(s.click_preview_row(w));
  ASSERT_TRUE(s.h.t.click(w, "settings-close"));
  EXPECT_EQ(s.h.t.app().window(first), nullptr);
  // The stale handle is kept; it resolves to nothing instead of dangling.
  EXPECT_EQ(s.c().settings_window, first);
  // Closing does not reset the page flag. The reset belongs to opening a new window, which the
  // checks after the next press confirm.
  EXPECT_TRUE(s.c().settings_preview);

  ui::Window* fresh = s.press_settings();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->handle(), first);
  EXPECT_EQ(open_windows(s), windows);
  EXPECT_FALSE(s.c().settings_preview);
  EXPECT_NE(fresh->find("settings-page"), nullptr);
  EXPECT_EQ(fresh->find("preview-page"), nullptr);
}

TEST(SettingsWindow, EachPageHasItsTitleAndOnlyThePreviewABackButton) {
  struct Case {
    bool preview;
    std::string title;
    bool back;
  };
  const Case cases[] = {{false, "设置", false}, {true, "识别预览", true}};
  for (const Case& c : cases) {
    SettingsHarness s;
    ui::Window& w = s.open();
    // The flag is set directly on the controller, without the preview row or back button, so this
    // test covers only how render follows the flag. The notification is needed for the window to
    // redraw.
    s.act([&](Console& con, ui::Context<Console>& cx) {
      con.settings_preview = c.preview;
      cx.notify();
    });
    // The drag area's text must be exactly the title, so any extra text inside it would fail too.
    EXPECT_EQ(s.texts_of(w, "settings-drag"), c.title);
    EXPECT_EQ(w.find("settings-back") != nullptr, c.back) << c.title;
  }
}

TEST(SettingsWindow, AfterEverySwitchTheFirstTabStartsAtTheNewPagesFirstStop) {
  SettingsHarness s;
  ui::Window& w = s.open();
  ASSERT_TRUE(s.h.t.key(w, "tab"));
  ASSERT_TRUE(s.h.t.focused(w).ends_with("open-preview"));
  ASSERT_TRUE(s.h.t.key(w, "enter"));
  ASSERT_NE(w.find("preview-page"), nullptr);
  // An exact comparison, unlike the others here: the root itself must have the focus, not an
  // element inside it.
  EXPECT_EQ(s.h.t.focused(w), "settings") << "the root holds the focus after the switch";
  ASSERT_TRUE(s.h.t.key(w, "tab"));
  // The back button sits in the title bar, ahead of the page's content, so it is the preview's
  // first stop.
  EXPECT_TRUE(s.h.t.focused(w).ends_with("settings-back")) << s.h.t.focused(w);

  ASSERT_TRUE(s.h.t.key(w, "enter"));
  EXPECT_FALSE(s.c().settings_preview);
  ASSERT_NE(w.find("settings-page"), nullptr);
  // The way back must reset the focus as well. The button that had it no longer exists on this
  // page, and the next Tab has to begin at the preview row again.
  EXPECT_EQ(s.h.t.focused(w), "settings");
  ASSERT_TRUE(s.h.t.key(w, "tab"));
  EXPECT_TRUE(s.h.t.focused(w).ends_with("open-preview")) << s.h.t.focused(w);
}

}  // namespace
}  // namespace vantorel::settings
