#pragma once

// The two overlay windows as the controller sees them: the card panel's and the AI strip's views
// (opened in a window of the given options, steered through a few calls, talking back only
// through panel commands), and the threads that keep the windows over the game window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai_overlay/strip_shared.h"
#include "ai_overlay/strip_thread.h"
#include "base/async_queue.h"
#include "base/error.h"
#include "panel/dock_config.h"
#include "panel/dock_thread.h"
#include "panel/panel_command.h"
#include "panel/panel_model.h"
#include "panel/seat_lanes.h"
#include "platform/overlay_platform.h"
#include "platform/window_system.h"
#include "tracking/session_event.h"
#include "ui/window_options.h"

namespace vantorel::ui {
class App;
}

namespace vantorel::console {

// What the card panel's buttons ask of the controller.
using panel::PanelCommand;

// How the panel opens: the window, the layout, label-only seat lanes, the title.
struct PanelOpening {
  ui::WindowOptions options;
  panel::PanelStyle mode = panel::PanelStyle::Side;
  bool flip = false;
  std::vector<panel::SeatLane> seats;
  std::string title;
};

// The open panel window and its view. Releasing it releases the view and ends the command
// subscription; it closes no window.
class PanelView {
 public:
  virtual ~PanelView() = default;
  virtual ui::WindowHandle window() const = 0;
  // The platform's id of the window; none when the platform gives none.
  virtual std::optional<platform::WindowId> native_handle() const = 0;
  // The scale the window is drawn with, kept current for the dock thread (null: it estimates).
  virtual std::shared_ptr<const platform::OverlayScale> overlay_scale() const = 0;
  virtual void apply_model(panel::PanelModel model) = 0;
  // The layout the preferences give; also unfolds a folded panel.
  virtual void set_layout(panel::PanelStyle mode, bool flip) = 0;
  virtual void set_collapsed(bool collapsed) = 0;
  // What the dock thread reported (layout used, hover, a drop of the corner panel, scale).
  virtual void apply_dock_event(const panel::DockEvent& event) = 0;
  // Shows or hides the window itself, for a panel that no dock thread places.
  virtual void set_window_shown(bool shown) = 0;
};

struct StripOpening {
  ui::WindowOptions options;
  tracking::AiAdviceState state;
  bool compact = false;
};

// The open AI strip window and its view; releasing it closes no window.
class StripView {
 public:
  virtual ~StripView() = default;
  virtual ui::WindowHandle window() const = 0;
  virtual std::optional<platform::WindowId> native_handle() const = 0;
  virtual std::shared_ptr<const platform::OverlayScale> overlay_scale() const = 0;
  virtual void set_state(tracking::AiAdviceState state, bool compact) = 0;
  // Shows or hides the window itself, for a strip that no follow thread places.
  virtual void set_window_shown(bool shown) = 0;
};

class OverlayViews {
 public:
  virtual ~OverlayViews() = default;
  // Opens the panel window. `on_command` runs on the UI thread, outside any update of the
  // controller, once per command the panel emits.
  virtual Result<std::unique_ptr<PanelView>> open_panel(
      ui::App& app, PanelOpening opening, std::function<void(PanelCommand)> on_command) = 0;
  virtual Result<std::unique_ptr<StripView>> open_strip(ui::App& app, StripOpening opening) = 0;
};

// The threads that glue the overlay windows to the game window. `scale` is the overlay window's
// (`PanelView::overlay_scale`, `StripView::overlay_scale`).
class OverlayThreads {
 public:
  virtual ~OverlayThreads() = default;
  virtual panel::DockThread spawn_dock_thread(
      platform::WindowId game, platform::WindowId panel, const panel::DockConfig& config,
      QueueSender<panel::DockEvent> events,
      std::shared_ptr<const platform::OverlayScale> scale) = 0;
  virtual ai_overlay::StripThread spawn_strip_thread(
      platform::WindowId game, platform::WindowId strip, ai_overlay::StripContents initial,
      std::shared_ptr<const platform::OverlayScale> scale) = 0;
};

}  // namespace vantorel::console
