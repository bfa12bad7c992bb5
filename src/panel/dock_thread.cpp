/*
 * Keeps one panel window placed, stacked and visible in step with a game window, in short ticks.
 * Each tick reads the configuration and both windows afresh, gets the wanted rectangle from
 * dock_target, and compares the outcome with the state kept from earlier ticks, so an unchanged
 * scene causes no event and no move. A corner drop goes the other way: its place is stored in the
 * shared configuration and returns through the next tick's target. start() has to run once before
 * the first tick.
 */
#include "panel/dock_thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "panel/overlay_stacking.h"
#include "panel/physical_px.h"

namespace vantorel::panel {

DockTicker::DockTicker(platform::OverlayPlatform& platform, platform::WindowId game,
                       platform::WindowId panel, std::shared_ptr<DockShared> shared,
                       QueueSender<DockEvent> events, std::shared_ptr<const std::atomic<bool>> stop)
    : platform_(platform),
      game_(game),
      panel_(panel),
      shared_(std::move(shared)),
      events_(std::move(events)),
      stop_(std::move(stop)) {}

void DockTicker::start() { platform_.attach_overlay(panel_, game_); }

// The result of try_send is dropped, so a failed send neither delays nor ends the tick. tick()
// records a new scale or layout before calling this, which means a lost one is not repeated.
void DockTicker::send(DockEvent event) {
  // Once stopped, the console may already listen to another panel's thread.
  if (stop_->load()) return;
  (void)events_.try_send(std::move(event));
}

void DockTicker::update_click_through(bool wanted) {
  if (wanted == state_.click_through) return;
  platform_.set_click_through(panel_, wanted);
  state_.click_through = wanted;
}

bool DockTicker::tick() {
  if (!platform_.window_exists(game_) || !platform_.window_exists(panel_)) {
    send(DockEvent{DockEvent::WindowGone{}});
    return false;
  }

  const DockConfig config = shared_->config();
  // Hiding leaves placed and last_layout alone, so a game that comes back unmoved causes a show
  // but no move and no event.
  if (config.hidden || platform_.is_minimized(game_) || !platform_.is_visible(game_)) {
    if (state_.shown) platform_.hide_window(panel_);
    state_.shown = false;
    return true;
  }

  // A failed query or an empty frame skips the tick but returns true: the panel stays where it is
  // and the next tick asks again.
  const auto frame = platform_.frame_bounds(game_);
  if (!frame || frame->width() <= 0 || frame->height() <= 0) return true;
  const auto client = platform_.client_rect(game_);
  const auto work_area = platform_.work_area(game_);
  if (!client || !work_area) return true;
  const DockGeometry geometry{*frame, *client, *work_area,
                              usable_scale(platform_.scale_factor(panel_))};

  // The interactive flag is still the previous tick's, because the interaction step below needs
  // this target first. The window therefore grows for the toolbar one tick after the Hover event.
  const DockTarget target = dock_target(config, geometry, state_.interaction.interactive);
  if (target.corner && *target.corner != state_.last_scale) {
    state_.last_scale = *target.corner;
    send(DockEvent{DockEvent::Scale{target.corner->forced_rack, target.corner->scale,
                                    target.corner->base_width}});
  }
  const DockEvent::Layout layout{target.mode, target.flip, target.tab};
  if (state_.last_layout != layout) {
    state_.last_layout = layout;
    send(DockEvent{layout});
  }

  std::optional<CornerDrop> drop;
  if (target.mode == PanelStyle::Corner) {
    const auto pointer = platform_.pointer_state();
    // The panel's real rectangle is needed, not placed, since a dragged window moves without this
    // thread placing it.
    const auto panel_rect = pointer ? platform_.client_rect(panel_) : std::nullopt;
    if (pointer && panel_rect) {
      const CornerStep step = step_corner_interaction(
          state_.interaction,
          CornerInput{*pointer, *panel_rect, *client, geometry.scale, config.fade_on_hover,
                      state_.placed, platform_.now(), target.corner_fallback});
      if (step.hover_changed) {
        send(
            DockEvent{DockEvent::Hover{state_.interaction.dimmed, state_.interaction.interactive}});
      }
      drop = step.drop;
    }
  }

  // This follows the interaction step so that a hover change takes effect in the same tick. Styles
  // other than Corner take the mouse whatever the interaction state still holds.
  update_click_through(target.mode == PanelStyle::Corner && !state_.interaction.interactive);

  // The target came from the old corner, so a drop tick places nothing. Clearing placed makes the
  // next tick place the window from the stored offset.
  if (drop) {
    shared_->store_corner(drop->corner_bottom, drop->corner_offset);
    state_.placed.reset();
    // The next tick reports the layout again, so the panel's corner and flip follow the drop
    // even where the target's own mode and flip did not change.
    state_.last_layout.reset();
    send(DockEvent{DockEvent::Moved{drop->corner_bottom, drop->corner_offset}});
  } else if (!state_.interaction.dragging && state_.placed != target.rect) {
    // (While dragged, the window follows the pointer.)
    state_.placed = target.rect;
    platform_.place_client_rect(panel_, target.rect);
  }

  // Shown only once it stands where it belongs: a window shown first and moved after would
  // flash at its old place.
  if (!state_.shown) {
    platform_.show_window_no_activate(panel_);
    state_.shown = true;
  }
  keep_above_game(platform_, game_, panel_);
  return true;
}

void run_dock_loop(DockTicker& ticker, platform::OverlayPlatform& platform,
                   const std::atomic<bool>& stop) {
  for (;;) {
    if (stop.load()) return;
    platform.sleep_for(kOverlayTick);
    if (stop.load()) return;
    if (!ticker.tick()) return;
  }
}

DockThread spawn_dock_thread(platform::WindowId game, platform::WindowId panel,
                             const DockConfig& config, QueueSender<DockEvent> events,
                             std::unique_ptr<platform::OverlayPlatform> platform) {
  return spawn_dock_thread(
      game, panel, config, std::move(events),
      [platform = std::move(platform)]() mutable
      -> Result<std::unique_ptr<platform::OverlayPlatform>> { return std::move(platform); });
}

DockThread spawn_dock_thread(platform::WindowId game, platform::WindowId panel,
                             const DockConfig& config, QueueSender<DockEvent> events,
                             platform::OverlayPlatformFactory open_platform) {
  DockThread handles{std::make_shared<DockShared>(config), std::make_shared<std::atomic<bool>>()};
  try {
    // The detached thread may outlive the caller, so it copies the shared pointers and owns the
    // sender and the factory.
    std::thread([game, panel, shared = handles.shared, stop = handles.stop,
                 events = std::move(events), open_platform = std::move(open_platform)]() mutable {
      auto platform = open_platform();
      if (!platform) {
        std::fprintf(stderr, "停靠线程无法连接窗口系统：%s\n",
                     platform.error().full_text().c_str());
        if (!stop->load()) (void)events.try_send(DockEvent{DockEvent::WindowGone{}});
        return;
      }
      // Declared after the platform it refers to, so it is destroyed first.
      DockTicker ticker(**platform, game, panel, std::move(shared), std::move(events), stop);
      ticker.start();
      run_dock_loop(ticker, **platform, *stop);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return handles;
}

}  // namespace vantorel::panel
