/*
 * Keeps the strip window in place over the game from a detached thread. Spawning creates the
 * shared contents and the stop flag, opens the platform on the new thread and loops there over
 * pause and tick. Each tick copies the contents, decides whether the strip may show, works out its
 * rectangle inside the game's client area, and then moves, shows and restacks it in that order.
 * start() has to run before the first tick, because it reads whether the strip is already visible.
 */
#include "ai_overlay/strip_thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "panel/dock_thread.h"
#include "panel/overlay_stacking.h"
#include "panel/physical_px.h"

namespace vantorel::ai_overlay {

namespace {
constexpr float kMargin = 8;
}  // namespace

StripTicker::StripTicker(platform::OverlayPlatform& platform, platform::WindowId game,
                         platform::WindowId strip, std::shared_ptr<StripShared> shared)
    : platform_(platform), game_(game), strip_(strip), shared_(std::move(shared)) {}

void StripTicker::start() {
  platform_.attach_overlay(strip_, game_);
  platform_.set_click_through(strip_, true);
  state_.shown = platform_.is_visible(strip_);
}

bool StripTicker::tick() {
  // Checked in every tick, hidden or not: a game that closes while the strip is hidden ends the
  // thread as well.
  if (!platform_.window_exists(game_) || !platform_.window_exists(strip_)) return false;

  // One copy for the whole tick, so that size, look and geometry belong together and the lock is
  // not held during window-system calls.
  const StripContents contents = shared_->contents();
  // A client area that cannot be read counts as a game that is not shown.
  const auto client =
      contents.hidden || platform_.is_minimized(game_) || !platform_.is_visible(game_)
          ? std::nullopt
          : platform_.client_rect(game_);
  if (!client) {
    if (state_.shown) platform_.hide_window(strip_);
    // The last rectangle and the remembered place survive hiding, so a strip that comes back to
    // the same place is shown without a move.
    state_.shown = false;
    return true;
  }

  const double s = panel::usable_scale(platform_.scale_factor(strip_));
  StripArea area;
  area.width = client->width();
  area.height = client->height();
  // Capped at the client's size, so the strip is never larger than the area it lies in.
  area.strip_width = std::min<std::int64_t>(panel::physical_px(contents.size.width, s), area.width);
  area.strip_height =
      std::min<std::int64_t>(panel::physical_px(contents.size.height, s), area.height);
  // The compact branch does not touch the remembered place, which lets the normal strip return to
  // it later.
  const ClientPoint at = contents.compact
                             ? compact_strip_position(area)
                             : normal_strip_position(area, panel::physical_px(kMargin, s),
                                                     contents.geometry, state_.remembered);
  // Positions are relative to the client: (350, 596) in a client at (100, 50) is (450, 646) on the
  // screen.
  const auto rect = platform::ScreenRect::from_size(client->left + at.x, client->top + at.y,
                                                    area.strip_width, area.strip_height);

  if (state_.placed != rect) {
    state_.placed = rect;
    platform_.place_client_rect(strip_, rect);
  }
  // Shown only once it stands where it belongs: a window shown first and moved after would
  // flash at its old place.
  if (!state_.shown) platform_.show_window_no_activate(strip_);
  // Repeated in every shown tick, since the stacking can change while the rectangle stays the
  // same.
  panel::keep_above_game(platform_, game_, strip_);
  state_.shown = true;
  return true;
}

void run_strip_loop(StripTicker& ticker, platform::OverlayPlatform& platform,
                    const std::atomic<bool>& stop) {
  for (;;) {
    if (stop.load()) return;
    platform.sleep_for(panel::kOverlayTick);
    // Read again after the pause, so that a stop during it prevents another tick.
    if (stop.load()) return;
    if (!ticker.tick()) return;
  }
}

StripThread spawn_strip_thread(platform::WindowId game, platform::WindowId strip,
                               StripContents initial,
                               std::unique_ptr<platform::OverlayPlatform> platform) {
  return spawn_strip_thread(
      game, strip, std::move(initial),
      [platform = std::move(platform)]() mutable
      -> Result<std::unique_ptr<platform::OverlayPlatform>> { return std::move(platform); });
}

StripThread spawn_strip_thread(platform::WindowId game, platform::WindowId strip,
                               StripContents initial,
                               platform::OverlayPlatformFactory open_platform) {
  StripThread handles{std::make_shared<StripShared>(std::move(initial)),
                      std::make_shared<std::atomic<bool>>()};
  try {
    // The thread holds its own references to the contents and the flag, so the caller may drop the
    // returned handles. The platform lives in the thread's function and outlives the ticker that
    // refers to it.
    std::thread([game, strip, shared = handles.shared, stop = handles.stop,
                 open_platform = std::move(open_platform)]() mutable {
      auto platform = open_platform();
      if (!platform) {
        std::fprintf(stderr, "AI 建议条线程无法连接窗口系统：%s\n",
                     platform.error().full_text().c_str());
        return;
      }
      StripTicker ticker(**platform, game, strip, std::move(shared));
      ticker.start();
      run_strip_loop(ticker, **platform, *stop);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return handles;
}

}  // namespace vantorel::ai_overlay
