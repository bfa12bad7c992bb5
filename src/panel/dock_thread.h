#pragma once

// The dock thread: every 12 ms it keeps the panel window glued to the game window, hides it
// while the game is minimised or hidden, keeps it just above the game, lets the corner panel's
// clicks through unless Ctrl is held over it, and records where the user drops a dragged corner
// panel. It tells the console about changes through `DockEvent`s and never waits for it.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "base/async_queue.h"
#include "panel/corner_interaction.h"
#include "panel/dock_config.h"
#include "panel/dock_shared.h"
#include "panel/dock_target.h"
#include "platform/overlay_platform.h"

namespace vantorel::panel {

inline constexpr std::chrono::milliseconds kOverlayTick{12};

// What the thread remembers between ticks.
struct DockThreadState {
  CornerInteraction interaction;
  CornerScale last_scale{1.0f, false, 0};
  // Where the thread last put the window; cleared when a drag ends.
  std::optional<platform::ScreenRect> placed;
  // The last `Layout` sent; none until the first one.
  std::optional<DockEvent::Layout> last_layout;
  bool shown = true;
  bool click_through = false;
};

// One dock thread's work, tick by tick, over a platform it owns alone.
class DockTicker {
 public:
  DockTicker(platform::OverlayPlatform& platform, platform::WindowId game, platform::WindowId panel,
             std::shared_ptr<DockShared> shared, QueueSender<DockEvent> events,
             std::shared_ptr<const std::atomic<bool>> stop);

  // Once, before the first tick: the game owns the panel, which never takes the focus.
  void start();
  // One tick after the pause; false when the thread is to end (a window is gone).
  bool tick();

  const DockThreadState& state() const { return state_; }

 private:
  void send(DockEvent event);
  void update_click_through(bool wanted);

  platform::OverlayPlatform& platform_;
  platform::WindowId game_;
  platform::WindowId panel_;
  std::shared_ptr<DockShared> shared_;
  QueueSender<DockEvent> events_;
  std::shared_ptr<const std::atomic<bool>> stop_;
  DockThreadState state_;
};

// The thread's loop: stop flag, pause, stop flag again, tick. The second look means that a tick
// never starts after the console stopped the thread (for instance to replace the panel window).
void run_dock_loop(DockTicker& ticker, platform::OverlayPlatform& platform,
                   const std::atomic<bool>& stop);

// The console's handles on a running dock thread.
struct DockThread {
  std::shared_ptr<DockShared> shared;
  std::shared_ptr<std::atomic<bool>> stop;
};

// Starts the dock thread (detached) on `platform`, which it then owns. When the thread ends it
// drops its sender, so the event queue closes from its side. A thread that cannot be started
// ends the program with "failed to spawn thread".
DockThread spawn_dock_thread(platform::WindowId game, platform::WindowId panel,
                             const DockConfig& config, QueueSender<DockEvent> events,
                             std::unique_ptr<platform::OverlayPlatform> platform);

// As above, with the platform opened by `open_platform` on the new thread, so that the thread
// has a window-system connection of its own. When it cannot be opened the thread says why on
// standard error and ends at once with `WindowGone`.
DockThread spawn_dock_thread(platform::WindowId game, platform::WindowId panel,
                             const DockConfig& config, QueueSender<DockEvent> events,
                             platform::OverlayPlatformFactory open_platform);

}  // namespace vantorel::panel
