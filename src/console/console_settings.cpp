// The settings window's launcher and its sliders, the title bar's account chip and menu, Escape,
// the backdrops, the count menu, the update dialog's buttons, reset, the picker's cancel and the
// link to the recognition preview.

#include <algorithm>

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/ui_waits.h"

namespace vantorel::console {

ui::Task settings_window_task(WeakConsole weak, ui::App& app, SettingsWindowOpener opener,
                              std::optional<ui::WindowHandle> existing) {
  // Out of the click's update: the steps below update the controller themselves.
  auto turn = next_turn(app);
  co_await turn;
  if (existing)
    if (ui::Window* w = app.window(*existing); w && w->activate()) co_return;
  std::optional<ui::Entity<Console>> console;
  if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
        console = c.begin_settings_window(cx);
      }))
    co_return;
  if (!opener) co_return;
  auto opened = opener(std::move(*console), app);
  console.reset();
  if (!opened) co_return;
  weak.update(app, [&](Console& c, ui::Context<Console>&) { c.store_settings_window(*opened); });
}

void Console::open_settings(ui::Context<Console>& cx) {
  if (modal_open()) return;
  account_menu_open = false;
  count_menu.reset();
  settings_window_task(cx.weak_entity(), cx.app(), ports_.open_settings_window, settings_window);
  cx.notify();
}

void Console::store_settings_window(ui::WindowHandle window) { settings_window = window; }

void Console::toggle_account_menu(ui::Context<Console>& cx) {
  if (modal_open()) return;
  count_menu.reset();
  account_menu_open = !account_menu_open;
  cx.notify();
}

void Console::on_login_click(ui::Context<Console>& cx) {
  if (modal_open()) return;
  count_menu.reset();
  open_login(cx);
  cx.notify();
}

void Console::on_sign_out_click(ui::Context<Console>& cx) {
  account_menu_open = false;
  sign_out(cx);
  cx.notify();
}

void Console::close_account_menu(ui::Context<Console>& cx) {
  account_menu_open = false;
  cx.notify();
}

bool Console::on_escape(std::string_view key, ui::Context<Console>& cx) {
  if (key != "escape") return false;
  if (count_menu) {
    count_menu->closing = true;
    account_menu_open = false;
    cx.notify();
    return true;
  }
  if (account_menu_open) {
    account_menu_open = false;
    cx.notify();
    return true;
  }
  return false;
}

void Console::open_count_menu_at(CountTarget target, ui::Context<Console>& cx) {
  if (count_menu && count_menu->target == target && !count_menu->closing) {
    count_menu->closing = true;
  } else {
    ++count_menu_serial;
    count_menu = CountMenu{target, count_menu_serial, false};
  }
  cx.notify();
}

void Console::on_count_backdrop(ui::Point pointer, ui::Context<Console>& cx) {
  const std::optional<CountTarget> hit = [&]() -> std::optional<CountTarget> {
    for (const auto& [target, cell] : count_anchors) {
      if (!cell || cell->empty()) continue;  // not laid out yet
      const ui::Bounds& b = *cell;
      if (pointer.x >= b.left() && pointer.x <= b.right() && pointer.y >= b.top() &&
          pointer.y <= b.bottom())
        return target;
    }
    return std::nullopt;
  }();
  if (hit) {
    if (round) return;
    open_count_menu_at(*hit, cx);
    return;
  }
  if (count_menu) {
    count_menu->closing = true;
    cx.notify();
  }
}

void Console::toggle_count_menu(CountTarget target, ui::Context<Console>& cx) {
  if (round) return;
  open_count_menu_at(target, cx);
}

void Console::close_update_dialog(ui::Context<Console>& cx) {
  update.close_dialog();
  cx.notify();
}

void Console::on_install_click(ui::Context<Console>& cx) { install_update(cx); }

void Console::on_reset_click(ui::Context<Console>&) { reset_round(); }

void Console::cancel_window_picker(ui::Context<Console>& cx) {
  picker_open = false;
  cx.notify();
}

void Console::show_preview_page(ui::Context<Console>& cx) {
  settings_preview = true;
  cx.notify();
}

void Console::begin_slider_drag(std::string id, SliderSetter setter, ui::Point pointer,
                                ui::Context<Console>& cx) {
  slider_drag = SliderDrag{std::move(id), std::move(setter)};
  apply_slider_drag(pointer, cx);
}

void Console::continue_slider_drag(ui::Point pointer, ui::Context<Console>& cx) {
  if (slider_drag) apply_slider_drag(pointer, cx);
}

void Console::end_slider_drag(ui::Context<Console>&) { slider_drag.reset(); }

void Console::apply_slider_drag(ui::Point pointer, ui::Context<Console>& cx) {
  if (!slider_drag || !slider_drag->setter) return;
  auto track = slider_tracks.find(slider_drag->id);
  if (track == slider_tracks.end() || !track->second) return;
  const ui::Bounds bounds = *track->second;
  if (bounds.size.width <= 0) return;
  const float ratio = std::clamp((pointer.x - bounds.left()) / bounds.size.width, 0.0f, 1.0f);
  const prefs::Prefs before = prefs;
  SliderSetter setter = slider_drag->setter;
  setter(*this, ratio);
  prefs.normalize();
  // A drag reports every pointer move; most leave the stepped value where it was, and each
  // save writes prefs.json through to the disk.
  if (prefs == before) return;
  save_prefs_and_push_panel(cx);
}

std::shared_ptr<ui::Bounds> Console::count_anchor(CountTarget target) {
  auto& cell = count_anchors[target];
  if (!cell) cell = std::make_shared<ui::Bounds>();
  return cell;
}

std::shared_ptr<ui::Bounds> Console::slider_track(const std::string& id) {
  auto& cell = slider_tracks[id];
  if (!cell) cell = std::make_shared<ui::Bounds>();
  return cell;
}

}  // namespace vantorel::console
