#pragma once

// The settings window: the application's second top-level window, opened by the console's
// "settings" chip through the controller's opener port. Its root view holds the controller and
// observes it, and builds the page inside an update of the controller, so the pages read and write
// the controller's prefs directly and record their slider tracks in it. Which page shows is the
// controller's `settings_preview` flag: it survives re-renders, the back button clears it and so
// does the opening of a new window.

#include "base/error.h"
#include "console/console.h"
#include "ui/app.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/window.h"
#include "widgets/focus_navigation.h"

namespace vantorel::settings {

class SettingsWindow {
 public:
  // Observes the controller, focuses the view's own handle in `window` and starts on the
  // settings page.
  SettingsWindow(ui::Entity<console::Console> console, ui::Window& window,
                 ui::Context<SettingsWindow>& cx);

  ui::Element render(ui::Window& window, ui::Context<SettingsWindow>& cx);

  const widgets::FocusRingFlag& focus_visible() const { return focus_visible_; }

 private:
  ui::Entity<console::Console> console_;
  ui::Subscription console_observer_;
  widgets::FocusRingFlag focus_visible_ = widgets::make_focus_ring_flag();
  ui::FocusHandle focus_handle_;
  // The page the previous render showed (true: the preview page).
  bool showing_preview_ = false;
};

// 600 × 680 centred, titled "设置", the program's own title bar, not resizable or minimisable.
ui::WindowOptions settings_window_options();

// Opens the settings window for the controller; the controller's settings-window opener port
// (`ConsolePorts::open_settings_window`, given as `ProductionParts::open_settings_window`).
Result<ui::WindowHandle> open_settings_window(ui::Entity<console::Console> console, ui::App& app);

// The back button's action: the window shows the settings page again.
void leave_preview_page(console::Console& c, ui::Context<console::Console>& cx);

}  // namespace vantorel::settings
