// gtest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/x11_init.h"
#include "platform/window_system.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::platform {
namespace {

using test_support::XTestClientProcess;

class WindowSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { linux_x11::init_threads(); }
  void SetUp() override {
    auto opened = WindowSystem::open();
    ASSERT_TRUE(opened) << opened.error().full_text();
    windows_.emplace(std::move(*opened));
  }
  WindowSystem& windows() { return *windows_; }
  std::optional<WindowSystem> windows_;
};

TEST_F(WindowSystemTest, ForeignWindowIsListedWithItsTitleRealOwnerAndExecutable) {
  // The window claims to belong to process 1; the server knows better.
  XTestClientProcess client({"--title", "牌桌 table", "--net-wm-pid", "1"});
  ASSERT_TRUE(client.started()) << client.failure();

  auto list = windows().top_level_windows();
  ASSERT_TRUE(list) << list.error().full_text();
  EXPECT_NE(std::find(list->begin(), list->end(), client.window()), list->end());
  EXPECT_TRUE(windows().is_capturable_top_level(client.window()));
  EXPECT_EQ(windows().window_title(client.window()), "牌桌 table");
  auto pid = windows().window_pid(client.window());
  ASSERT_TRUE(pid) << pid.error().full_text();
  EXPECT_EQ(*pid, client.pid());
  EXPECT_EQ(process_executable_name(*pid), "vantorel_x_test_client");
}

TEST_F(WindowSystemTest, ToolHiddenAndUnmanagedWindowsAreNotCapturable) {
  const std::vector<std::vector<std::string>> cases = {
      {"--type", "utility"}, {"--type", "dock"},      {"--skip-taskbar"},
      {"--unmapped"},        {"--override-redirect"},
  };
  for (const auto& args : cases) {
    XTestClientProcess client(args);
    ASSERT_TRUE(client.started()) << client.failure();
    EXPECT_FALSE(windows().is_capturable_top_level(client.window())) << args[0];
  }
}

TEST_F(WindowSystemTest, MinimisedWindowStaysCapturable) {
  XTestClientProcess client({"--title", "minimised"});
  ASSERT_TRUE(client.started()) << client.failure();
  ASSERT_TRUE(client.command("iconify"));
  // The client answers once the window manager has unmapped it and marked it iconic.
  EXPECT_TRUE(windows().is_capturable_top_level(client.window()));
}

TEST_F(WindowSystemTest, MappedWindowInAHiddenFrameStaysCapturable) {
  // What window managers do with a window on another workspace: it stays mapped, inside a frame
  // that is not shown.
  XTestClientProcess client({"--title", "elsewhere", "--hidden-frame"});
  ASSERT_TRUE(client.started()) << client.failure();
  EXPECT_TRUE(windows().is_capturable_top_level(client.window()));
}

TEST_F(WindowSystemTest, InvalidTitleAndMissingTitle) {
  XTestClientProcess bad({"--raw-title-hex", "41c328ff"});
  ASSERT_TRUE(bad.started()) << bad.failure();
  EXPECT_EQ(windows().window_title(bad.window()), std::nullopt);

  XTestClientProcess none({"--title", ""});
  ASSERT_TRUE(none.started()) << none.failure();
  EXPECT_EQ(windows().window_title(none.window()), "");
}

TEST_F(WindowSystemTest, IconsAreReadAndMalformedOnesRefused) {
  XTestClientProcess client({"--icon", "16x16:ff102030", "--icon", "48x48:80405060"});
  ASSERT_TRUE(client.started()) << client.failure();
  const auto icons = windows().window_icons(client.window());
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].width, 16);
  EXPECT_EQ(icons[1].height, 48);
  ASSERT_EQ(icons[1].argb.size(), 48u * 48u);
  // Format-32 items arrive as longs; only the low 32 bits are the pixel.
  EXPECT_EQ(icons[1].argb[0], 0x80405060u);

  // Sizes that promise more pixels than the property holds are not read past its end (the
  // window manager may put an icon of its own in place of the broken one).
  XTestClientProcess malformed({"--icon-malformed"});
  ASSERT_TRUE(malformed.started()) << malformed.failure();
  for (const auto& icon : windows().window_icons(malformed.window())) {
    EXPECT_EQ(icon.argb.size(), static_cast<std::size_t>(icon.width) * icon.height);
    EXPECT_NE(icon.width, 64);
  }
}

TEST_F(WindowSystemTest, VanishedWindowGivesAnswersNotACrash) {
  XTestClientProcess client({"--title", "short-lived"});
  ASSERT_TRUE(client.started()) << client.failure();
  const WindowId gone = client.window();
  ASSERT_TRUE(client.command("destroy"));
  EXPECT_FALSE(windows().is_capturable_top_level(gone));
  EXPECT_FALSE(windows().window_pid(gone));
  EXPECT_EQ(windows().window_geometry(gone), std::nullopt);
  EXPECT_TRUE(windows().window_icons(gone).empty());
  EXPECT_EQ(windows().outer_rect(gone), std::nullopt);
  EXPECT_FALSE(windows().is_capturable_top_level(0x1234567));
}

// The rectangle of the window manager's frame around a client, asked of the server directly.
std::optional<WindowRect> frame_window_rect(WindowId client) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  Window top = static_cast<Window>(client);
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == None || parent == root) break;
    top = parent;
  }
  XWindowAttributes a{};
  std::optional<WindowRect> out;
  if (XGetWindowAttributes(d, top, &a))
    out = WindowRect{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  XCloseDisplay(d);
  return out;
}

// The window manager decorates a window once it manages it; waits a bounded time for the frame.
std::optional<WindowRect> outer_rect_once_framed(WindowSystem& windows, WindowId window,
                                                 std::int64_t client_width) {
  std::optional<WindowRect> rect;
  for (int i = 0; i < 200; ++i) {
    rect = windows.outer_rect(window);
    if (rect && rect->width > client_width) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return rect;
}

TEST_F(WindowSystemTest, OuterRectangleHoldsTheDecorationsButNotAClientShadow) {
  XTestClientProcess framed({"--title", "framed", "--size", "320x200"});
  ASSERT_TRUE(framed.started()) << framed.failure();
  const auto rect = outer_rect_once_framed(windows(), framed.window(), 320);
  ASSERT_TRUE(rect);
  EXPECT_GT(rect->width, 320);
  EXPECT_GT(rect->height, 200);
  EXPECT_EQ(rect, frame_window_rect(framed.window()));

  // A client that draws its own frame declares the shadow around it, which is not the window.
  XTestClientProcess shadowed({"--title", "shadowed", "--size", "300x240", "--undecorated",
                               "--gtk-frame-extents", "10,10,6,14"});
  ASSERT_TRUE(shadowed.started()) << shadowed.failure();
  const auto inner = windows().outer_rect(shadowed.window());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->width, 280);
  EXPECT_EQ(inner->height, 220);
}

// An X server of the test's own, with no window manager, that this process and the clients it
// starts talk to while it lives (DISPLAY points at it).
class PrivateXServer {
 public:
  PrivateXServer() {
    int ready[2];
    if (pipe(ready) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "Xvfb";
    std::string displayfd = "-displayfd";
    std::string fd = "3";
    std::string nolisten = "-nolisten";
    std::string tcp = "tcp";
    char* argv[] = {program.data(),  displayfd.data(), fd.data(),
                    nolisten.data(), tcp.data(),       nullptr};
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(ready[0]);
      return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(ready[0]);
    if (number.empty()) return;
    if (const char* old = std::getenv("DISPLAY")) saved_display_ = old;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    running_ = true;
  }
  ~PrivateXServer() {
    if (running_) {
      if (saved_display_) {
        setenv("DISPLAY", saved_display_->c_str(), 1);
      } else {
        unsetenv("DISPLAY");
      }
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  std::optional<std::string> saved_display_;
};

TEST(WindowSystemWithoutWindowManager, ListsTheWindowTreeAlsoUnderAStaleClientList) {
  linux_x11::init_threads();
  PrivateXServer server;
  ASSERT_TRUE(server.running());
  XTestClientProcess client({"--title", "no manager"});
  ASSERT_TRUE(client.started()) << client.failure();
  auto opened = WindowSystem::open();
  ASSERT_TRUE(opened) << opened.error().full_text();
  auto listed = [&] {
    auto list = opened->top_level_windows();
    EXPECT_TRUE(list) << list.error().full_text();
    return list && std::find(list->begin(), list->end(), client.window()) != list->end();
  };
  EXPECT_TRUE(listed());
  EXPECT_TRUE(opened->is_capturable_top_level(client.window()));
  // Nothing decorates the window: its outer rectangle is its own.
  const auto rect = opened->outer_rect(client.window());
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->width, 200);
  EXPECT_EQ(rect->height, 150);

  // What a window manager that has ended leaves behind: its client list, and a check property
  // naming a window that is gone.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  const long stale_list[] = {0x3e00007};
  const long gone_check = 0x3e00001;
  XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(stale_list), 1);
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&gone_check), 1);
  XSync(d, False);
  XCloseDisplay(d);
  EXPECT_TRUE(listed());
}

}  // namespace
}  // namespace vantorel::platform
