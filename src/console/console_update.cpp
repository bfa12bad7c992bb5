// The controller's side of the update flow: when a release check may run, and what installing
// a downloaded release does to the running program.

#include "console/console.h"

namespace vantorel::console {

UpdatePort::Report Console::update_reporter(ui::Context<Console>& cx) {
  ui::Poster poster = cx.app().poster();
  ui::App* app = &cx.app();
  return [poster, app, weak = cx.weak_entity()](UpdateState state) {
    // Posts after the app is gone are dropped, so `app` is only used while it exists.
    poster.post([app, weak, state = std::move(state)]() mutable {
      weak.update(*app, [&](Console& c, ui::Context<Console>& cx) {
        c.update = std::move(state);
        cx.notify();
      });
    });
  };
}

void Console::check_update(bool forced, ui::Context<Console>& cx) {
  if (ports_.build_number < 1) return;
  if (!forced && !api) return;
  if (!ports_.update) return;
  ports_.update->check_release(api, forced, update_reporter(cx));
}

void Console::install_update(ui::Context<Console>& cx) {
  if (round || !ports_.update) return;
  switch (update.kind) {
    case UpdateState::Kind::Ready: {
      auto started = ports_.update->start_installer(update);
      if (!started) {
        update.kind = UpdateState::Kind::Failed;
        update.error = started.error().full_text();
        cx.notify();
        return;
      }
      take_and_close_panel(cx.app());
      sync_tray();
      ui::App* app = &cx.app();
      app->post([app] { app->quit(); });
      return;
    }
    case UpdateState::Kind::Failed:
      ports_.update->download_again(api, update_reporter(cx));
      return;
    default:
      return;
  }
}

}  // namespace vantorel::console
