#pragma once

// The controller's foreground tasks. Each runs on the UI thread, holds the controller's weak
// handle and the ends of what it waits for, and ends without effect once the controller is gone.
// They are detached: nothing keeps their Task objects. Every input is a parameter, copied into
// the coroutine's frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"

namespace vantorel::console {

using WeakConsole = ui::WeakEntity<Console>;

// Start-up.
ui::Task run_release_timer(WeakConsole weak, ui::App& app);
ui::Task restore_login(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                       std::shared_ptr<AccountPort> account, control::ApiClient api);
ui::Task search_target_window(WeakConsole weak, ui::App& app, std::string target);
// Tray.
ui::Task tray_command_task(WeakConsole weak, ui::App& app,
                           std::shared_ptr<TrayCommandReceiver> commands);
// Rounds.
ui::Task session_event_pump(WeakConsole weak, ui::App& app,
                            std::shared_ptr<QueueReceiver<tracking::SessionEvent>> events,
                            std::uint64_t serial);
// Overlays.
ui::Task dock_event_task(WeakConsole weak, ui::App& app,
                         std::shared_ptr<QueueReceiver<panel::DockEvent>> events,
                         std::uint64_t panel_serial);
// Capture and table window.
ui::Task capture_result_task(WeakConsole weak, ui::App& app,
                             std::shared_ptr<QueueReceiver<capture::CaptureMessage>> messages,
                             std::uint64_t generation);
ui::Task picture_prompt_task(WeakConsole weak, ui::App& app);
ui::Task thumbnail_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                        std::shared_ptr<CapturePort> capture, capture::WindowCandidate candidate);
ui::Task window_icons_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                           std::shared_ptr<CapturePort> capture,
                           std::vector<capture::WindowCandidate> candidates);
ui::Task pick_on_screen_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                             std::shared_ptr<CapturePort> capture, ui::WindowHandle console_window);
// Selection.
ui::Task count_menu_close_task(WeakConsole weak, ui::App& app, std::uint64_t serial);
// Account.
ui::Task account_fetch_task(WeakConsole weak, ui::App& app, std::shared_ptr<AccountPort> account,
                            control::ApiClient api, std::string session);
ui::Task sign_out_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                       std::shared_ptr<AccountPort> account, control::ApiClient api);
ui::Task delete_login_task(ui::App& app, std::shared_ptr<JobRunner> jobs,
                           std::shared_ptr<AccountPort> account, control::ApiClient api);
// Settings window.
ui::Task settings_window_task(WeakConsole weak, ui::App& app, SettingsWindowOpener opener,
                              std::optional<ui::WindowHandle> existing);

}  // namespace vantorel::console
