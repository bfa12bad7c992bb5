#pragma once

// An XEmbed system tray for display tests: trayer (a stand-alone tray of Debian's) as a child
// process, docked at the top of the screen, and the questions a test asks the X server about an
// icon window: is it docked in this tray and shown, and where.
//
//   TrayerProcess trayer;
//   ASSERT_TRUE(trayer.ready()) << trayer.failure();   // the tray selection has its owner
//   EXPECT_TRUE(trayer.holds(icon_window));

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vantorel::test_support {

struct ScreenBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class TrayerProcess {
 public:
  TrayerProcess();
  ~TrayerProcess();
  TrayerProcess(const TrayerProcess&) = delete;
  TrayerProcess& operator=(const TrayerProcess&) = delete;

  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // Whether `window` exists, is shown, and sits inside one of trayer's windows.
  bool holds(std::uint64_t window) const;

  // Ends trayer at once, as a crashed panel would; the tray selection loses its owner.
  void kill();

 private:
  pid_t pid_ = -1;
  std::string failure_;
};

// Whether the screen's tray selection (_NET_SYSTEM_TRAY_S0) has an owner.
bool tray_selection_owned();

// Where the window is on the screen, while it exists and is shown.
std::optional<ScreenBox> shown_window_box(std::uint64_t window);

}  // namespace vantorel::test_support
