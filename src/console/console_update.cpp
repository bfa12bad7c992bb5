// The controller's side of the update flow: the flow's decisions live in `update::UpdateFlow`
// and its work in `update::UpdateDriver`; here they meet the rest of the console, which closes
// the panel and quits once an installer has started.

#include "console/console.h"

namespace vantorel::console {

void Console::check_update(bool forced, ui::Context<Console>& cx) {
  if (updater_ && updater_->check_update(update, forced, api)) cx.notify();
}

void Console::download_update(update::UpdateOffer offer, bool mandatory, ui::Context<Console>& cx) {
  if (updater_ && updater_->download_update(update, std::move(offer), mandatory, api)) cx.notify();
}

void Console::install_update(ui::Context<Console>& cx) {
  if (!updater_) return;
  const update::InstallStep step = updater_->install_update(update, round.has_value(), api);
  if (step.changed) cx.notify();
  if (!step.installer_started) return;
  // The installer replaces this program: nothing of it may stay on the screen or in the tray.
  take_and_close_panel(cx.app());
  sync_tray();
  ui::App* app = &cx.app();
  app->post([app] { app->quit(); });
}

}  // namespace vantorel::console
