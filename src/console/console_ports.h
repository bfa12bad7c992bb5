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
#include "platform/tray.h"
#include "ui/app.h"
#include "ui/element.h"
#include "update/update_services.h"

namespace vantorel::console {

class Console;

// The tray's vocabulary, as the controller speaks it.
using platform::make_tray_command_queue;
using platform::TrayCommand;
using platform::TrayCommandReceiver;
using platform::TrayCommandSender;
using platform::TrayPort;
using platform::TrayStatus;
using platform::WM_TRAY_QUIT;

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
  // The release check, the installer download and its start.
  std::shared_ptr<update::UpdateServices> update;
  std::shared_ptr<LoginFactory> login;
  ConsoleRenderer render;
  SettingsWindowOpener open_settings_window;
  // The current build's version code; the release check runs only from 1 up.
  std::int64_t build_number = 0;
};

}  // namespace vantorel::console
