#pragma once

// Every outside service the controller reaches, handed to it once at start. The modules above
// the controller (the console pages, the settings window) come in as callbacks.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"
#include "console/login_port.h"
#include "console/overlay_ports.h"
#include "console/service_ports.h"
#include "console/tray_port.h"
#include "console/ui_ports.h"
#include "console/update_port.h"
#include "ui/app.h"
#include "ui/element.h"

namespace vantorel::console {

class Console;

// Builds the console window's element tree from the controller (the console pages).
using ConsoleRenderer = std::function<ui::Element(Console&, ui::Window&, ui::Context<Console>&)>;
// Opens the settings window for the controller; the window's handle or why it did not open.
using SettingsWindowOpener = std::function<Result<ui::WindowHandle>(ui::Entity<Console>, ui::App&)>;

struct ConsolePorts {
  std::shared_ptr<AccountPort> account;
  std::shared_ptr<SessionPort> session;
  std::shared_ptr<CapturePort> capture;
  std::shared_ptr<PrefsStore> prefs;
  std::shared_ptr<JobRunner> jobs;
  std::shared_ptr<Diagnostics> diagnostics;
  std::shared_ptr<TrayPort> tray;
  std::shared_ptr<OverlayViews> overlay_views;
  std::shared_ptr<OverlayThreads> overlay_threads;
  std::shared_ptr<UpdatePort> update;
  std::shared_ptr<LoginFactory> login;
  std::shared_ptr<FocusPort> focus;
  std::shared_ptr<PathPrompt> path_prompt;
  ConsoleRenderer render;
  SettingsWindowOpener open_settings_window;
  // Registered by the start closure before the console window opens.
  std::function<void(ui::App&)> bind_text_input_keys;
  std::function<void(ui::App&)> bind_focus_keys;
  // The current build's version code; the release check runs only from 1 up.
  std::int64_t build_number = 0;
};

}  // namespace vantorel::console
