#pragma once

// The console controller: the application's one state holder. It lives on the UI thread as the
// data of one entity (the console window's root view) for the whole run. Every page of the
// console and settings windows draws from its fields, every background job reports back into it,
// and it owns or steers every overlay window, worker thread and tray command.
//
// The fields are a plain record named as the console pages read them. The handlers are grouped
// by concern in console_*.cpp. Every handler runs inside an update of the Console entity and
// takes that update's context.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/capture_message.h"
#include "capture/capture_worker.h"
#include "capture/window_candidate.h"
#include "console/console_ports.h"
#include "console/console_records.h"
#include "console/start_options.h"
#include "control/account_records.h"
#include "control/api_client.h"
#include "detector/recognition.h"
#include "panel/dock_config.h"
#include "panel/panel_model.h"
#include "prefs/prefs.h"
#include "protocol/registry.h"
#include "protocol/selection.h"
#include "tracking/server_messages.h"
#include "tracking/session_event.h"
#include "ui/app.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/image.h"
#include "ui/window.h"
#include "update/update_driver.h"
#include "update/update_flow.h"
#include "widgets/focus_navigation.h"

namespace vantorel::console {

using CaptureStatus = panel::CaptureStatus;
using ImageCache =
    std::unordered_map<WindowKey, std::shared_ptr<const ui::ImageData>, WindowKeyHash>;

class Console {
 public:
  // Builds the controller as the data of a new entity in `window` and runs its start-up: the
  // account client, the focus, the prefs, the background tasks, the tray, the window's
  // close handler, the quit hook, and what the command line asks for.
  static ui::Entity<Console> create(ui::App& app, ui::Window& window, StartOptions options,
                                    ConsolePorts ports);

  Console(ConsolePorts ports, ui::Window& window);
  Console(Console&&) = default;
  Console& operator=(Console&&) = delete;
  // Releases the fields that own resources in a fixed order: the login view, the capture worker
  // (its stop flag is set), the round (stop is sent), the panel (its dock thread stops), the tray
  // (its quit message is posted if still due), the AI strip (its follow thread stops).
  ~Console();

  // ---- fields that own resources (released in the order the destructor gives)
  std::optional<control::ApiClient> api;
  std::optional<std::string> session_id;
  std::unique_ptr<LoginView> login;
  prefs::Prefs prefs;
  // The console view's own focus: the pages track it on their root.
  ui::FocusHandle focus_handle;
  widgets::FocusRingFlag focus_visible = widgets::make_focus_ring_flag();
  std::string target_label;
  std::optional<std::string> error;
  std::optional<detector::RecognitionFrame> frame;
  std::shared_ptr<std::atomic<bool>> capture_stop;
  std::vector<capture::WindowCandidate> windows;
  std::optional<capture::WindowCandidate> table_window;
  ImageCache thumbnail_cache;
  ImageCache icon_cache;
  // Outer rectangles of the listed windows as the picker page read them (none: unreadable);
  // dropped at every refresh of the list, so each listing asks the window system once.
  std::unordered_map<WindowKey, std::optional<platform::WindowRect>, WindowKeyHash> window_rects;
  std::optional<RoundHandle> round;
  std::optional<tracking::GameSnapshot> snapshot;
  std::optional<protocol::Profile> rules;
  std::string status;
  std::optional<PanelWindow> panel;
  TrayGuard tray;
  std::optional<control::AccountRecord> account;
  tracking::AiAdviceState ai_advice;
  std::optional<AiStripWindow> ai_strip;
  std::unordered_map<CountTarget, std::shared_ptr<ui::Bounds>, CountTargetHash> count_anchors;
  ui::ScrollHandle settings_scroll;
  std::optional<std::map<std::string, bool>> rules_edit;
  std::unordered_map<std::string, std::shared_ptr<ui::Bounds>> slider_tracks;
  std::optional<capture::WindowCandidate> picker_selection;
  std::shared_ptr<float> picker_tray_height = std::make_shared<float>(0.0f);
  std::optional<protocol::Selection> picker_tray_cache;
  std::optional<protocol::Selection> ai_card_cache;
  // The update state and the dialog flag; the dialog is drawn while `update.dialog_shown()`.
  update::UpdateFlow update;

  // ---- plain fields
  ui::WindowHandle console_window;
  std::optional<ui::Instant> round_started;
  std::uint64_t capture_generation = 0;
  CaptureStatus capture_status = CaptureStatus::Idle;
  std::optional<CountMenu> count_menu;
  std::uint64_t count_menu_serial = 0;
  std::optional<ui::WindowHandle> settings_window;
  std::optional<SliderDrag> slider_drag;
  // 2 not yet reported, 0 off, 1 on.
  std::uint8_t ai_available = 2;
  bool restoring_login = false;
  bool start_after_login = false;
  bool picker_open = false;
  bool show_all_games = false;
  bool target_is_window = false;
  bool show_other_windows = false;
  bool picking_on_screen = false;
  bool ending = false;
  bool resume_next = false;
  bool demo = false;
  bool ai_this_round = false;
  bool account_menu_open = false;
  bool settings_preview = false;
  bool rendered_once = false;

  const ConsolePorts& ports() const { return ports_; }
  // A modal layer covers the console window: the login view, the rules dialog or the update
  // dialog as drawn (its flag alone, with nothing to show, blocks nothing).
  bool modal_open() const {
    return login != nullptr || rules_edit.has_value() || update.dialog_shown();
  }

  // ---- state and lifecycle
  // The console window's root view: the console pages' renderer.
  ui::Element render(ui::Window& window, ui::Context<Console>& cx);
  void on_focus_previous(ui::Context<Console>& cx);
  void on_focus_next(ui::Context<Console>& cx);
  // "update-entry" chip.
  void open_update_dialog(ui::Context<Console>& cx);
  // "all-games" link.
  void toggle_all_games(ui::Context<Console>& cx);
  // The settings window opens on its settings page for this controller.
  ui::Entity<Console> begin_settings_window(ui::Context<Console>& cx);
  // True lets the console window close.
  bool on_window_should_close(ui::Context<Console>& cx);
  // The quit hook's step: the tray quits, a running round is told to stop; the end of its session
  // task is what the hook then waits for (null: nothing to wait for).
  std::shared_ptr<DoneReceiver> on_app_quit(ui::Context<Console>& cx);
  // The hook for SIGINT/SIGTERM: the same as the tray's quit command.
  void on_quit_signal(ui::Context<Console>& cx);

  // ---- start-up tasks
  void on_release_timer(ui::Context<Console>& cx);
  void on_login_restored(const Result<std::optional<std::string>>& outcome,
                         ui::Context<Console>& cx);
  // One attempt of the `--target` search; true when a window was found.
  bool try_target_window(const std::string& target, ui::Context<Console>& cx);

  // ---- demonstration mode
  void load_demo(ui::Context<Console>& cx);

  // ---- tracking rounds
  void on_start_click(ui::Context<Console>& cx);
  void start_tracking(ui::Context<Console>& cx);
  void start_round(ui::Context<Console>& cx);
  void reset_round();
  void end_tracking(ui::Context<Console>& cx);
  void on_end_click(ui::Context<Console>& cx);
  // Applies one event of the round started with `serial`.
  void on_session_event(tracking::SessionEvent event, std::uint64_t serial,
                        ui::Context<Console>& cx);

  // ---- overlay windows
  void open_panel(ui::Context<Console>& cx);
  void close_panel(ui::Context<Console>& cx);
  void save_prefs_and_push_panel(ui::Context<Console>& cx);
  // False ends the dock event task.
  bool on_dock_event(const panel::DockEvent& event, ui::Context<Console>& cx);
  void on_panel_command(const PanelCommand& command, ui::Context<Console>& cx);
  void open_ai_strip(ui::Context<Console>& cx);
  void update_ai_strip(ui::Context<Console>& cx);
  void close_ai_strip(ui::Context<Console>& cx);
  void close_settings_window(ui::Context<Console>& cx);
  void push_panel(ui::Context<Console>& cx);
  std::uint64_t panel_column_count() const;
  void set_ai_position(prefs::AiPosition position, ui::Context<Console>& cx);
  void set_panel_style(prefs::PanelStyle style, ui::Context<Console>& cx);
  void set_panel_place(prefs::PanelPlace place, ui::Context<Console>& cx);
  // Slots 0..5 of the placement preview.
  void place_from_preview(int slot, ui::Context<Console>& cx);
  // `row` is "side-room" or "edge-room".
  void set_no_room_mode(std::string_view row, bool collapse, ui::Context<Console>& cx);
  void toggle_fade_on_hover(ui::Context<Console>& cx);
  void toggle_rack_only(ui::Context<Console>& cx);
  void toggle_hide_finished(ui::Context<Console>& cx);

  // ---- tray
  void on_tray_command(std::uint8_t command, ui::Context<Console>& cx);
  void sync_tray();

  // ---- capture
  void start_capture(capture::CaptureSource source, ui::Context<Console>& cx);
  // True while `generation` is the current capture's.
  bool on_capture_message(capture::CaptureMessage message, std::uint64_t generation,
                          ui::Context<Console>& cx);
  // "open-image" on the recognition preview page.
  void choose_picture(ui::Context<Console>& cx);
  static const char* table_status_text();
  // Whether the main page shows the ready hint: a round can be started now.
  bool table_ready() const;
  // A window row of the picker ("game-window" and "other-window" rows alike).
  void on_window_row_click(const capture::WindowCandidate& candidate, int click_count,
                           ui::Context<Console>& cx);
  void on_picker_ok(ui::Context<Console>& cx);

  // ---- table window selection
  void open_window_picker(ui::Context<Console>& cx);
  void refresh_windows(ui::Context<Console>& cx);
  void load_window_icons(std::vector<capture::WindowCandidate> candidates,
                         ui::Context<Console>& cx);
  void pick_window_on_screen(ui::Context<Console>& cx);
  void on_change_table_click(ui::Context<Console>& cx);
  void on_table_chooser_click(ui::Context<Console>& cx);
  void on_toggle_others_click(ui::Context<Console>& cx);
  void on_pick_screen_click(ui::Context<Console>& cx);
  // The non-game windows of the list (the picker's "other windows").
  bool has_other_windows() const;

  // ---- game and rule selection
  void select_game(std::string_view name, ui::Context<Console>& cx);
  // A game tile of the picker.
  void on_game_tile_click(std::string_view name, ui::Context<Console>& cx);
  // The "人数", "玩法" and "牌副" controls.
  void set_people(std::uint32_t people, ui::Context<Console>& cx);
  void set_rule(std::string_view rule, ui::Context<Console>& cx);
  void set_decks(std::uint32_t decks, ui::Context<Console>& cx);
  // A choice in the count menu: `has_value` false is the automatic hand.
  void edit_custom_counts(std::uint8_t kind, std::uint8_t index, bool has_value,
                          std::uint32_t value, ui::Context<Console>& cx);
  void open_rules_dialog(std::string_view game);
  // "ai-rules": the rules dialog for the game shown in the AI section.
  void on_ai_rules_click(std::string_view game, ui::Context<Console>& cx);
  void toggle_edit_rule(std::string_view key, ui::Context<Console>& cx);
  void apply_rule_preset(bool all, ui::Context<Console>& cx);
  void cancel_rules_dialog(ui::Context<Console>& cx);
  void save_rules_edit(ui::Context<Console>& cx);

  // ---- account and login
  void open_login(ui::Context<Console>& cx);
  // `remembered`: what had the focus when the view opened (none: nothing had).
  void on_login_event(const LoginEvent& event, const std::optional<ui::FocusHandle>& remembered,
                      ui::Context<Console>& cx);
  void fetch_account(ui::Context<Console>& cx);
  // The result of the account request made for `session`.
  void apply_account(control::ApiResult<control::AccountRecord> outcome, const std::string& session,
                     ui::Context<Console>& cx);
  void sign_out(ui::Context<Console>& cx);
  // The rest of a sign-out once the stored login's deletion has answered.
  void finish_sign_out(const Result<void>& deleted, ui::Context<Console>& cx);
  void toggle_ai(ui::Context<Console>& cx);

  // ---- settings window and other handlers
  void open_settings(ui::Context<Console>& cx);
  void store_settings_window(ui::WindowHandle window);
  void toggle_account_menu(ui::Context<Console>& cx);
  void on_login_click(ui::Context<Console>& cx);
  void on_sign_out_click(ui::Context<Console>& cx);
  void close_account_menu(ui::Context<Console>& cx);
  // Key down on the console root; true when the key stops propagating.
  bool on_escape(std::string_view key, ui::Context<Console>& cx);
  void on_count_backdrop(ui::Point pointer, ui::Context<Console>& cx);
  void toggle_count_menu(CountTarget target, ui::Context<Console>& cx);
  void close_update_dialog(ui::Context<Console>& cx);
  void on_install_click(ui::Context<Console>& cx);
  void on_reset_click(ui::Context<Console>& cx);
  void cancel_window_picker(ui::Context<Console>& cx);
  void show_preview_page(ui::Context<Console>& cx);
  void begin_slider_drag(std::string id, SliderSetter setter, ui::Point pointer,
                         ui::Context<Console>& cx);
  void continue_slider_drag(ui::Point pointer, ui::Context<Console>& cx);
  void end_slider_drag(ui::Context<Console>& cx);
  void apply_slider_drag(ui::Point pointer, ui::Context<Console>& cx);
  // The shared cells the pages fill at layout (one per chip or slider for the Console's life).
  std::shared_ptr<ui::Bounds> count_anchor(CountTarget target);
  std::shared_ptr<ui::Bounds> slider_track(const std::string& id);

  // ---- updater
  void check_update(bool forced, ui::Context<Console>& cx);
  void download_update(update::UpdateOffer offer, bool mandatory, ui::Context<Console>& cx);
  void install_update(ui::Context<Console>& cx);

 private:
  void start_up(StartOptions options, ui::Context<Console>& cx);
  ui::Window* console_window_ptr(ui::App& app) const;
  // Restores, raises and focuses the console window; a window that is gone is ignored.
  void activate_console_window(ui::App& app) const;
  panel::PanelSource panel_source() const;
  panel::DockConfig dock_config_now() const;
  // Takes the panel out and closes its window (without the tray step).
  void take_and_close_panel(ui::App& app);
  // Normalise, save, push, notify.
  void commit_prefs(ui::Context<Console>& cx);
  void log_line(const std::string& text) const;
  void delete_stored_login(ui::Context<Console>& cx);
  // The rack-only switch of the panel and the hotkey: saved, told to the dock, pushed.
  void toggle_rack_only_keeping_fold(ui::Context<Console>& cx);
  void open_count_menu_at(CountTarget target, ui::Context<Console>& cx);
  // Signed out: the session goes, and the account menu with it, so that it neither blocks the
  // focus keys nor pops open after the next login.
  void clear_session();

  ConsolePorts ports_;
  // Runs the update flow's checks, downloads and the installer's start; none without services.
  std::optional<update::UpdateDriver> updater_;
  std::uint64_t panel_serial_ = 0;
  // What the tray was last told; an unchanged status is not sent again.
  std::optional<TrayStatus> last_tray_status_;
  // Numbers the rounds started, so an event of an older round's pump never touches a newer one.
  std::uint64_t round_serial_ = 0;
  // A sign-out waits for the stored login's deletion.
  bool sign_out_pending_ = false;
};

// The application's start closure: registers the rank fonts, the text field's keys and the focus
// keys, quits the application once its last window has closed, and opens the console window
// (760 × 620, centred, titled "Vantorel"). A window that cannot open is reported on standard
// error and the application quits. Gives the controller's weak handle (empty on failure), for
// the process entry to wire its quit signals to `Console::on_quit_signal`.
ui::WeakEntity<Console> open_console_window(ui::App& app, StartOptions options, ConsolePorts ports);

// The window options of the console window.
ui::WindowOptions console_window_options();

}  // namespace vantorel::console
