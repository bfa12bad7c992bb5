// The controller's record, its start-up in a fixed order, the console window's close and the
// application's quit, and the release of the record at exit.

#include <chrono>
#include <utility>

#include "assets/rank_fonts.h"
#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/ui_waits.h"
#include "text_input/actions.h"
#include "update/release_timer.h"
#include "widgets/focus_navigation.h"

namespace vantorel::console {

namespace {

// The quit hook: the controller's own step, then the wait for a running round's session task.
// The app bounds the wait (App::quit_timeout) and goes on with the teardown after it.
ui::Task quit_hook(ui::WeakEntity<Console> weak, ui::App& app) {
  std::shared_ptr<DoneReceiver> done;
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) { done = c.on_app_quit(cx); });
  if (!done) co_return;
  auto ended = round_done(app, done);
  co_await ended;
}

}  // namespace

ui::WindowOptions console_window_options() {
  ui::WindowOptions o;
  o.size = {760, 620};
  o.title = texts::kWindowTitle;
  o.title_bar = ui::TitleBar::transparent;
  o.kind = ui::WindowKind::normal;
  o.focus = true;
  o.show = true;
  o.movable = true;
  o.resizable = false;
  o.minimizable = true;
  o.background = ui::WindowBackground::opaque;
  return o;
}

ui::WeakEntity<Console> open_console_window(ui::App& app, StartOptions options,
                                            ConsolePorts ports) {
  assets::register_rank_fonts(app);
  // Fixed keystrokes: a refusal is a fault of the program, said once, and the fields still type.
  if (auto bound = text_input::bind_text_input_keys(app); !bound && ports.diagnostics)
    ports.diagnostics->line(bound.error().full_text());
  widgets::bind_focus_keys(app);
  // Quit once the last window has closed. The quit runs after the closing step: the quit hooks
  // update the controller, which may be what closed the window.
  ui::App* a = &app;
  app.on_window_closed([a](ui::WindowHandle) {
       if (a->windows().empty()) a->post([a] { a->quit(); });
     })
      .detach();
  auto diagnostics = ports.diagnostics;
  ui::WeakEntity<Console> console;
  auto opened = app.open_window(console_window_options(), [&](ui::Window& w, ui::App& app) {
    auto entity = Console::create(app, w, std::move(options), std::move(ports));
    console = entity.downgrade();
    return entity;
  });
  if (!opened) {
    if (diagnostics) diagnostics->line(texts::kOpenWindowFailed + opened.error().full_text());
    app.quit();
    return {};
  }
  if (ui::Window* w = app.window(*opened)) w->activate();
  return console;
}

Console::Console(ConsolePorts ports, ui::Window& window) : ports_(std::move(ports)) {
  auto client = ports_.account->from_env();
  if (client)
    api = std::move(*client);
  else
    error = client.error().message();
  focus_handle.focus(window);
  prefs = ports_.prefs->load();
  console_window = window.handle();
}

ui::Entity<Console> Console::create(ui::App& app, ui::Window& window, StartOptions options,
                                    ConsolePorts ports) {
  auto entity = app.new_entity<Console>(
      [&](ui::Context<Console>&) { return Console(std::move(ports), window); });
  // The tasks started here hold the entity's weak handle; they first run once this has returned.
  entity.update(app,
                [&](Console& c, ui::Context<Console>& cx) { c.start_up(std::move(options), cx); });
  return entity;
}

void Console::start_up(StartOptions options, ui::Context<Console>& cx) {
  ui::App& app = cx.app();
  demo = options.demo;
  if (ports_.update)
    updater_.emplace(
        app, update::flow_access(cx, [](Console& c) -> update::UpdateFlow& { return c.update; }),
        ports_.update, ports_.build_number);
  if (update::release_timer_wanted(api.has_value(), demo, ports_.build_number))
    run_release_timer(cx.weak_entity(), app);
  if (api && !demo) {
    restoring_login = true;
    restore_login(cx.weak_entity(), app, ports_.jobs, ports_.account, *api);
  }
  {
    auto queue = make_tray_command_queue();
    if (ports_.tray && ports_.tray->start_tray(std::move(queue.sender))) {
      tray.set(ports_.tray);
      // The menu shows the saved docking style before any later change tells the tray.
      sync_tray();
    }
    tray_command_task(cx.weak_entity(), app,
                      std::make_shared<TrayCommandReceiver>(std::move(queue.receiver)));
  }
  if (ui::Window* w = console_window_ptr(app)) {
    w->on_should_close([weak = cx.weak_entity()](ui::Window&, ui::App& app) {
      bool allow = true;
      if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
            allow = c.on_window_should_close(cx);
          }))
        return true;
      return allow;
    });
  }
  app.on_quit([weak = cx.weak_entity()](ui::App& app) { return quit_hook(weak, app); });
  if (options.image)
    start_capture(capture::CaptureSource{capture::CaptureSource::Image{*options.image}}, cx);
  if (options.target)
    search_target_window(cx.weak_entity(), app, *options.target);
  else if (demo)
    load_demo(cx);
}

Console::~Console() {
  login.reset();
  if (auto stop = std::exchange(capture_stop, nullptr)) stop->store(true);
  round.reset();
  panel.reset();
  tray.release();
  ai_strip.reset();
}

ui::Element Console::render(ui::Window& window, ui::Context<Console>& cx) {
  if (ports_.render) return ports_.render(*this, window, cx);
  return ui::div().id("console").track_focus(focus_handle);
}

ui::Window* Console::console_window_ptr(ui::App& app) const { return app.window(console_window); }

void Console::activate_console_window(ui::App& app) const {
  if (ui::Window* w = console_window_ptr(app)) w->activate();
}

void Console::log_line(const std::string& text) const {
  if (ports_.diagnostics) ports_.diagnostics->line(text);
}

void Console::on_focus_previous(ui::Context<Console>& cx) {
  if (modal_open() || count_menu || account_menu_open) return;
  if (ui::Window* w = console_window_ptr(cx.app())) widgets::move_focus(focus_visible, true, *w);
}

void Console::on_focus_next(ui::Context<Console>& cx) {
  if (modal_open() || count_menu || account_menu_open) return;
  if (ui::Window* w = console_window_ptr(cx.app())) widgets::move_focus(focus_visible, false, *w);
}

void Console::open_update_dialog(ui::Context<Console>& cx) {
  if (modal_open()) return;
  account_menu_open = false;
  count_menu.reset();
  update.open_dialog();
  cx.notify();
}

void Console::toggle_all_games(ui::Context<Console>& cx) {
  if (modal_open() || round) return;
  count_menu.reset();
  show_all_games = !show_all_games;
  cx.notify();
}

ui::Entity<Console> Console::begin_settings_window(ui::Context<Console>& cx) {
  settings_preview = false;
  return cx.entity();
}

bool Console::on_window_should_close(ui::Context<Console>& cx) {
  if (round || (demo && panel)) {
    if (ui::Window* w = console_window_ptr(cx.app())) w->minimize();
    return false;
  }
  close_panel(cx);
  close_settings_window(cx);
  // A strip left open would keep the application running with no window of its own to show.
  close_ai_strip(cx);
  return true;
}

std::shared_ptr<DoneReceiver> Console::on_app_quit(ui::Context<Console>&) {
  tray.release();
  if (!round) return nullptr;
  round->stop.send(true);
  if (!round->done) return nullptr;
  auto done = std::make_shared<DoneReceiver>(std::move(*round->done));
  round->done.reset();
  return done;
}

void Console::on_quit_signal(ui::Context<Console>& cx) {
  on_tray_command(static_cast<std::uint8_t>(TrayCommand::Quit), cx);
}

}  // namespace vantorel::console
