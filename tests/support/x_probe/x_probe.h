#pragma once

// Looks at and drives the X display from a test, on a connection of its own: as an observer that
// trusts nothing the code under test reports (stacking order, input shape, where a window is, who
// has the focus), and as the user (Ctrl, the pointer and its left button through XTest, and
// moving a window the way a window manager's move does). The program's X error handlers must be
// in place first (`init_threads`): asking about a window that just vanished raises an error.
//   XProbe x;
//   ASSERT_TRUE(x.connected());
//   const auto overlay = x.create_overlay({100, 100, 300, 200});
//   EXPECT_TRUE(wait_until([&] { return x.input_rectangles(overlay) == 0; }));

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantorel::test_support {

struct ProbeRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const ProbeRect&, const ProbeRect&) = default;
};

struct OverlayWindowOptions {
  bool map = true;
  // With the window manager's title bar and border.
  bool decorated = false;
  bool override_redirect = false;
};

class XProbe {
 public:
  XProbe();
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool connected() const { return display_ != nullptr; }

  // A window of this process made the way the UI toolkit makes the overlays: input hint False
  // with WM_TAKE_FOCUS (which this window never answers), a utility window, without decorations
  // unless asked. Once mapped, it is returned after the window manager has
  // put it on the screen.
  std::uint64_t create_overlay(ProbeRect client, OverlayWindowOptions options = {});
  void destroy(std::uint64_t window);

  // The window's inside in root coordinates; nothing once it is gone.
  std::optional<ProbeRect> client_rect(std::uint64_t window);
  bool viewable(std::uint64_t window);
  // The mapped application windows bottom to top, each window manager frame standing for the
  // client it holds.
  std::vector<std::uint64_t> stacking();
  // Rectangles of the input shape: 1 for a window that takes the pointer everywhere, 0 for one
  // the pointer passes through; -1 when the window is gone.
  int input_rectangles(std::uint64_t window);
  // The same of the root window's child that holds the window (the window manager's frame,
  // which follows the shape of the window inside it).
  int frame_input_rectangles(std::uint64_t window);
  // _NET_FRAME_EXTENTS (left, right, top, bottom) the window manager declares.
  std::optional<std::array<long, 4>> frame_extents(std::uint64_t window);
  std::uint64_t focus();
  // The window's _NET_WM_STATE names `state` (for instance "_NET_WM_STATE_SKIP_TASKBAR").
  bool has_state(std::uint64_t window, const char* state);
  // The desktop's work area (_NET_WORKAREA of the first desktop).
  std::optional<ProbeRect> work_area();

  void ctrl(bool down);
  void pointer_to(std::int64_t x, std::int64_t y);
  void left_button(bool down);
  // Moves a window of this process so that its outer corner is at (x, y), through the window
  // manager as its interactive move would.
  void move(std::uint64_t window, std::int64_t x, std::int64_t y);
  // Asks to raise a window, as another program may (the window manager decides what happens).
  void raise(std::uint64_t window);
  // Selects button presses on a window (of this process, or of another program that does not
  // select them itself), to count the clicks that reach it.
  void watch_clicks(std::uint64_t window);
  int clicks(std::uint64_t window);

 private:
  void* display_ = nullptr;  // Display*
  std::vector<std::pair<std::uint64_t, int>> clicks_;
};

// Polls `condition` every 5 ms until it holds or `limit` has passed.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace vantorel::test_support
