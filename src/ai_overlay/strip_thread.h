#pragma once

// The strip's follow thread: every 12 ms it places the AI strip over the game, always letting
// clicks through, always just above the game, and hidden while there is no advice or the game is
// not shown. It sends nothing back.

#include <atomic>
#include <memory>
#include <optional>

#include "ai_overlay/strip_placement.h"
#include "ai_overlay/strip_shared.h"
#include "platform/overlay_platform.h"

namespace vantorel::ai_overlay {

struct StripThreadState {
  bool shown = false;
  std::optional<platform::ScreenRect> placed;
  // The normal strip's last place; kept while hidden and while compact.
  std::optional<RememberedStrip> remembered;
};

class StripTicker {
 public:
  StripTicker(platform::OverlayPlatform& platform, platform::WindowId game,
              platform::WindowId strip, std::shared_ptr<StripShared> shared);

  // Once: the game owns the strip, which never takes the focus or a click.
  void start();
  // One tick after the pause; false when the thread is to end (a window is gone).
  bool tick();

  const StripThreadState& state() const { return state_; }

 private:
  platform::OverlayPlatform& platform_;
  platform::WindowId game_;
  platform::WindowId strip_;
  std::shared_ptr<StripShared> shared_;
  StripThreadState state_;
};

// Ticks with the pause between them, until the stop flag or a vanished window.
void run_strip_loop(StripTicker& ticker, platform::OverlayPlatform& platform,
                    const std::atomic<bool>& stop);

struct StripThread {
  std::shared_ptr<StripShared> shared;
  std::shared_ptr<std::atomic<bool>> stop;
};

// Starts the follow thread (detached) on `platform`, which it then owns. A thread that cannot be
// started ends the program with "failed to spawn thread".
StripThread spawn_strip_thread(platform::WindowId game, platform::WindowId strip,
                               StripContents initial,
                               std::unique_ptr<platform::OverlayPlatform> platform);

// As above, with the platform opened by `open_platform` on the new thread, so that the thread
// has a window-system connection of its own. When it cannot be opened the thread says why on
// standard error and ends at once.
StripThread spawn_strip_thread(platform::WindowId game, platform::WindowId strip,
                               StripContents initial,
                               platform::OverlayPlatformFactory open_platform);

}  // namespace vantorel::ai_overlay
