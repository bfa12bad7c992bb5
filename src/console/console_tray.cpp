// The tray: the commands of its menu, icon and hotkeys, and the status it shows.

#include <string>

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/ui_waits.h"

namespace vantorel::console {

ui::Task tray_command_task(WeakConsole weak, ui::App& app,
                           std::shared_ptr<TrayCommandReceiver> commands) {
  for (;;) {
    auto next = next_item(app, commands);
    auto command = co_await next;
    if (!command) co_return;
    // A command that arrives after the controller is gone is dropped; the queue may still close.
    weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
      c.on_tray_command(static_cast<std::uint8_t>(*command), cx);
    });
  }
}

void Console::on_tray_command(std::uint8_t command, ui::Context<Console>& cx) {
  switch (static_cast<TrayCommand>(command)) {
    case TrayCommand::DockSide:
    case TrayCommand::DockEdge:
    case TrayCommand::DockCorner:
      prefs.style = static_cast<prefs::PanelStyle>(command);
      save_prefs_and_push_panel(cx);
      return;
    case TrayCommand::ShowConsole:
      activate_console_window(cx.app());
      return;
    case TrayCommand::TogglePanel:
      if (!panel || !panel->panel_entity) return;
      panel->hidden = !panel->hidden;
      if (panel->dock)
        panel->dock->shared->set_hidden(panel->hidden);
      else
        // Without a dock thread nothing else would hide the window the tray reports hidden.
        panel->panel_entity->set_window_shown(!panel->hidden);
      sync_tray();
      cx.notify();
      return;
    case TrayCommand::ResetRound:
      reset_round();
      return;
    case TrayCommand::EndTracking:
      end_tracking(cx);
      return;
    case TrayCommand::Quit: {
      end_tracking(cx);
      take_and_close_panel(cx.app());
      sync_tray();
      // The quit runs the quit hook, which updates this controller: after this update.
      ui::App* app = &cx.app();
      app->post([app] { app->quit(); });
      return;
    }
    case TrayCommand::ToggleRackOnly:
      toggle_rack_only_keeping_fold(cx);
      return;
  }
}

void Console::sync_tray() {
  if (!tray.is_set()) return;
  const bool active = round.has_value() || (demo && panel.has_value());
  TrayStatus s;
  if (active) {
    const std::uint64_t n = snapshot ? snapshot->game_count : 0;
    s.tooltip = n != 0 ? std::string(texts::kTrayTracking) + "第 " + std::to_string(n) + " 局 · " +
                             target_label
                       : std::string(texts::kTrayTracking) + target_label;
  } else {
    s.tooltip = texts::kTrayIdle;
  }
  s.active = active;
  s.dock_mode = static_cast<std::uint8_t>(prefs.style);
  s.panel_hidden = panel && panel->hidden;
  if (last_tray_status_ == s) return;
  last_tray_status_ = s;
  tray.port()->set_tray_status(std::move(s));
}

}  // namespace vantorel::console
