// The window picker page over real X windows: the system's window list, pictures grabbed from
// the windows, their sizes from the window system, and windows that close while the page is open.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/production_ports.h"
#include "console_view/testing/page_harness.h"
#include "platform/linux/x11_init.h"
#include "platform/window_system.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::console_view {
namespace {

using console::Console;
using test_support::XTestClientProcess;
using testing::find_node;
using testing::Page;
using testing::PageHarness;
using testing::text_of;

class WindowPickerOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The page is painted headless; only the windows it lists are real.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::linux_x11::init_threads();
  }

  // Titles unique to this process: other display tests may show windows on the same screen.
  static std::string title(const std::string& name) {
    return name + " " + std::to_string(::getpid());
  }

  void start() {
    p.start({}, [](console::ConsolePorts& ports) {
      ports.capture = console::make_system_capture_port();
    });
  }

  // Opens the picker with a window already captured, so that it stays open whatever is listed.
  void open_picker() {
    p.h.act([](Console& c, ui::Context<Console>& cx) {
      c.table_window = capture::WindowCandidate{};
      c.table_window->hwnd = 1;
      c.open_window_picker(cx);
    });
    p.h.run_jobs();
  }

  // The picker's element for the listed window `hwnd` ("game-window" or "other-window" + index).
  const ui::ElementNode* element_of(platform::WindowId hwnd) {
    p.dump();
    const Console& c = p.h.c();
    int games = 0, others = 0;
    for (const capture::WindowCandidate& w : c.windows) {
      const std::string id = w.is_mini_game ? "game-window" + std::to_string(games++)
                                            : "other-window" + std::to_string(others++);
      if (w.hwnd == hwnd) return find_node(*p.window().root_node(), id);
    }
    return nullptr;
  }

  const capture::WindowCandidate* listed(platform::WindowId hwnd) {
    for (const capture::WindowCandidate& w : p.h.c().windows)
      if (w.hwnd == hwnd) return &w;
    return nullptr;
  }

  PageHarness p{Page::window_picker};
};

// The BGRA pixel at the centre of a cached picture.
std::optional<std::uint32_t> centre_pixel(const std::shared_ptr<const ui::ImageData>& image) {
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return std::nullopt;
  const auto at =
      static_cast<std::size_t>((image->height / 2) * image->stride + (image->width / 2) * 4);
  const auto& px = *image->pixels;
  if (at + 3 >= px.size()) return std::nullopt;
  return std::uint32_t{px[at + 2]} << 16 | std::uint32_t{px[at + 1]} << 8 | px[at];
}

TEST_F(WindowPickerOnX, GameWindowsComeFirstWithTheirPicturesAndSizes) {
  XTestClientProcess red(
      {"--title", title("微信小游戏 斗地主"), "--size", "400x300", "--solid", "ff0000"});
  ASSERT_TRUE(red.started()) << red.failure();
  XTestClientProcess blue(
      {"--title", title("微信小游戏 跑得快"), "--size", "320x240", "--solid", "0000ff"});
  ASSERT_TRUE(blue.started()) << blue.failure();
  XTestClientProcess editor({"--title", title("便笺"), "--size", "300x200"});
  ASSERT_TRUE(editor.started()) << editor.failure();
  start();
  open_picker();
  ASSERT_TRUE(p.h.c().picker_open);
  // With game windows listed the others are folded away.
  EXPECT_EQ(element_of(editor.window()), nullptr);
  ASSERT_TRUE(p.h.t.click(p.window(), "toggle-others"));

  // Every game window is listed before every other window.
  bool other_seen = false;
  for (const capture::WindowCandidate& w : p.h.c().windows) {
    if (!w.is_mini_game) other_seen = true;
    EXPECT_FALSE(w.is_mini_game && other_seen) << w.title;
  }
  auto connection = platform::WindowSystem::open();
  ASSERT_TRUE(connection);
  struct Want {
    const XTestClientProcess& client;
    bool game;
    std::optional<std::uint32_t> colour;
  };
  for (const Want& want :
       {Want{red, true, 0xFF0000}, Want{blue, true, 0x0000FF}, Want{editor, false, std::nullopt}}) {
    const capture::WindowCandidate* w = listed(want.client.window());
    ASSERT_NE(w, nullptr) << want.client.window();
    SCOPED_TRACE(w->title);
    EXPECT_EQ(w->is_mini_game, want.game);
    const ui::ElementNode* e = element_of(w->hwnd);
    ASSERT_NE(e, nullptr);
    if (!want.game) continue;
    // The picture grabbed from the window itself.
    auto shot = p.h.c().thumbnail_cache.find(console::WindowKey::of(*w));
    ASSERT_NE(shot, p.h.c().thumbnail_cache.end());
    EXPECT_EQ(centre_pixel(shot->second), want.colour);
    ASSERT_EQ(e->children.front().node().children.size(), 1u);
    // The caption's size is the window's outer rectangle.
    const auto rect = connection->outer_rect(w->hwnd);
    ASSERT_TRUE(rect);
    EXPECT_NE(text_of(e).find(w->exe + " · " + std::to_string(rect->width) + " × " +
                              std::to_string(rect->height)),
              std::string::npos)
        << text_of(e);
  }
  EXPECT_TRUE(p.save_screenshot("window_picker_on_x.png"));
}

TEST_F(WindowPickerOnX, WindowThatClosesWhileThePageIsOpen) {
  XTestClientProcess stays(
      {"--title", title("微信小游戏 斗地主"), "--size", "400x300", "--solid", "00ff00"});
  ASSERT_TRUE(stays.started()) << stays.failure();
  XTestClientProcess goes({"--title", title("微信小游戏 掼蛋"), "--size", "320x240"});
  ASSERT_TRUE(goes.started()) << goes.failure();
  start();
  open_picker();
  ASSERT_NE(listed(goes.window()), nullptr);

  // Listed, then gone before the page reads its size and before its picture is grabbed.
  p.h.act([&](Console& c, ui::Context<Console>& cx) {
    c.thumbnail_cache.clear();
    c.refresh_windows(cx);
    goes.command("destroy");
  });
  p.h.run_jobs();
  const capture::WindowCandidate* gone = listed(goes.window());
  ASSERT_NE(gone, nullptr);
  const ui::ElementNode* e = element_of(goes.window());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(text_of(e).find(" × "), std::string::npos) << text_of(e);
  EXPECT_FALSE(p.h.c().thumbnail_cache.contains(console::WindowKey::of(*gone)));
  EXPECT_FALSE(p.h.c().error) << *p.h.c().error;
  // The window that stays keeps its picture and size.
  const ui::ElementNode* kept = element_of(stays.window());
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(text_of(kept).find(" × "), std::string::npos);

  // The next listing no longer holds it, and the page says nothing about it.
  p.h.act([](Console& c, ui::Context<Console>& cx) { c.refresh_windows(cx); });
  p.h.run_jobs();
  EXPECT_EQ(listed(goes.window()), nullptr);
  EXPECT_NE(listed(stays.window()), nullptr);
  EXPECT_FALSE(p.h.c().error);
  EXPECT_TRUE(p.h.c().picker_open);

  // A double click on a tile whose window closed since the listing: the capture that starts ends
  // by saying the window closed (a window gone before its first frame counts as a failed start).
  XTestClientProcess late({"--title", title("微信小游戏 三代"), "--size", "300x200"});
  ASSERT_TRUE(late.started()) << late.failure();
  p.h.act([&](Console& c, ui::Context<Console>& cx) { c.refresh_windows(cx); });
  p.h.run_jobs();
  ASSERT_NE(element_of(late.window()), nullptr);
  late.command("destroy");
  const std::string id = element_of(late.window())->id;
  ASSERT_TRUE(p.h.t.click(p.window(), id, 2));
  EXPECT_FALSE(p.h.c().picker_open);
  ASSERT_TRUE(p.h.settle_until([&] {
    return p.h.c().capture_status != console::CaptureStatus::WaitingFirstFrame;
  })) << "the capture of a closed window never ended";
  const Console& c = p.h.c();
  if (c.capture_status != console::CaptureStatus::Closed) {
    EXPECT_EQ(c.capture_status, console::CaptureStatus::Failed);
    ASSERT_TRUE(c.error);
    EXPECT_NE(c.error->find("窗口已关闭"), std::string::npos) << *c.error;
  }
}
}  // namespace
}  // namespace vantorel::console_view
