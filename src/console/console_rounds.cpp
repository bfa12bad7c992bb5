// Tracking rounds: the start button's preconditions, the start with its channels, reset and end,
// and the pump that applies the session's events, including the service's end codes.

#include <string>
#include <type_traits>
#include <variant>

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/ui_waits.h"
#include "update/release_timer.h"

namespace vantorel::console {

namespace {
// The first two codes take one branch when a round ends: the session is cleared and, if a client
// exists, the stored login is deleted. The third sets the flag that the next start passes to
// spawn_round.
constexpr std::int64_t kCodeSessionExpired = 1003;
constexpr std::int64_t kCodeSessionRevoked = 1004;
constexpr std::int64_t kCodeResume = 10002;

bool frames_arrive(CaptureStatus s) {
  return s == CaptureStatus::PictureFrames || s == CaptureStatus::WindowFrames;
}
}  // namespace

// Holds the controller weakly, so a waiting pump does not keep it alive. The serial is copied in
// because the running round may already be another one when an event arrives.
ui::Task session_event_pump(WeakConsole weak, ui::App& app,
                            std::shared_ptr<QueueReceiver<tracking::SessionEvent>> events,
                            std::uint64_t serial) {
  for (;;) {
    auto next = next_item(app, events);
    auto event = co_await next;
    if (!event) co_return;
    // A false result means the controller is gone. Returning then drops the pump's share of the
    // receiver, which closes the queue for the sender.
    if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
          c.on_session_event(std::move(*event), serial, cx);
        }))
      co_return;
  }
}

void Console::on_start_click(ui::Context<Console>& cx) {
  if (modal_open()) return;
  start_tracking(cx);
}

// The order of the checks decides what the user sees: some return silently, others open the picker
// or the login. Dialogs are checked in on_start_click, so a direct caller passes them by.
void Console::start_tracking(ui::Context<Console>& cx) {
  if (round || picking_on_screen) return;
  // Must come before the next check, which is also true in this state and would open the picker
  // while the first frame is still on its way.
  if (capture_status == CaptureStatus::WaitingFirstFrame) return;
  // A frame kept from a closed or failed capture does not count, and neither does a live status
  // that has no frame yet.
  if (!frames_arrive(capture_status) || !frame) {
    open_window_picker(cx);
    return;
  }
  if (!prefs.selection.runtime_profile()) return;
  if (!api) return;
  // Tested before the session id, which may be missing just because the stored login is still
  // being restored; otherwise the login would open during that time.
  if (restoring_login) return;
  if (!session_id) {
    start_after_login = true;
    open_login(cx);
    return;
  }
  start_round(cx);
}

void Console::start_round(ui::Context<Console>& cx) {
  auto profile = prefs.selection.runtime_profile();
  if (!profile || !session_id || !api) return;
  // The id and the client are copied, so moving them into the session leaves the controller's own
  // for the next round.
  std::string session = *session_id;
  control::ApiClient client = *api;
  // Reads and clears the flag in one step, so a resume holds for one start.
  const bool resume = std::exchange(resume_next, false);
  snapshot.reset();
  error.reset();
  ending = false;
  status = texts::kStartingRound;
  // A clone, because the profile itself is moved into the session below.
  rules = profile->clone();
  std::optional<protocol::AiRuleList> ai_rules;
  if (prefs.ai_enabled) ai_rules = prefs::ai_rule_list(*profile, prefs);
  ai_this_round = ai_rules.has_value();
  // Neither 0 nor 1, the values an availability event stores, so 2 means that none has arrived in
  // this round.
  ai_available = 2;
  ai_advice = tracking::AiAdviceState{};
  auto channels = ports_.session->spawn_round(std::move(client), std::move(session),
                                              std::move(*profile), std::move(ai_rules), resume);
  // Taken out before the channels move into the round handle, whose constructor keeps the other
  // four ends and not this one.
  auto events = std::make_shared<QueueReceiver<tracking::SessionEvent>>(std::move(channels.events));
  if (frame && frame->recognized) channels.observations.send(frame->observation);
  round.reset();
  round.emplace(std::move(channels), ++round_serial_);
  round_started = cx.app().now();
  open_panel(cx);
  if (ai_this_round) open_ai_strip(cx);
  if (target_is_window)
    if (ui::Window* w = console_window_ptr(cx.app())) w->minimize();
  session_event_pump(cx.weak_entity(), cx.app(), std::move(events), round->serial);
  cx.notify();
}

void Console::reset_round() {
  // A reset while one is pending (the queue is full) or after the session ended is dropped.
  if (!ending && round) round->resets.try_send(tracking::ResetRequest{});
}

void Console::end_tracking(ui::Context<Console>& cx) {
  if (round) {
    // This is only a request. The handle, the panel and the strip stay until the session's Ended
    // event arrives, and asking again repeats the same steps.
    round->stop.send(true);
    ending = true;
    status = texts::kEndingRound;
    // The panel says "正在结束" while the end is awaited.
    push_panel(cx);
  } else if (demo) {
    take_and_close_panel(cx.app());
    sync_tray();
    close_ai_strip(cx);
  }
  cx.notify();
}

void Console::on_end_click(ui::Context<Console>& cx) { end_tracking(cx); }

void Console::on_session_event(tracking::SessionEvent event, std::uint64_t serial,
                               ui::Context<Console>& cx) {
  // Events of a round that is no longer the running one change nothing.
  if (!round || round->serial != serial) return;
  using Ended = tracking::SessionEvent::Ended;
  // Returning here also skips the push and the redraw, so a late status cannot replace the ending
  // text.
  if (ending && !std::holds_alternative<Ended>(event.value)) return;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Ended>) {
          round.reset();
          ending = false;
          round_started.reset();
          status = e.message;
          // Assigned on each end, so an end with another code or with none clears an earlier flag.
          resume_next = e.code == kCodeResume;
          if (e.code == kCodeSessionExpired || e.code == kCodeSessionRevoked) {
            clear_session();
            if (api) delete_stored_login(cx);
          } else if (e.code && update::forces_release_check(*e.code)) {
            check_update(true, cx);
          }
          // A normal stop leaves an earlier error standing; a different message replaces it.
          if (e.message != texts::kRoundStopped) error = e.message;
          take_and_close_panel(cx.app());
          sync_tray();
          close_ai_strip(cx);
          activate_console_window(cx.app());
        } else if constexpr (std::is_same_v<E, tracking::SessionEvent::Renewed>) {
          log_line(texts::kRenewedLine);
        } else if constexpr (std::is_same_v<E, tracking::SessionEvent::Status>) {
          status = e.text;
        } else if constexpr (std::is_same_v<E, tracking::SessionEvent::Snapshot>) {
          // An empty snapshot keeps the previous one and logs nothing, but still reaches the push
          // below.
          if (e.snapshot) {
            log_line("realtime 确认 " + std::to_string(e.ack_seq) + " · 状态 " +
                     std::to_string(e.revision) + " · 手牌 " +
                     std::to_string(e.snapshot->hand_cards.size()) + " 张");
            snapshot = std::move(*e.snapshot);
          }
        } else if constexpr (std::is_same_v<E, tracking::SessionEvent::Advice>) {
          ai_advice = std::move(e.state);
          update_ai_strip(cx);
        } else if constexpr (std::is_same_v<E, tracking::SessionEvent::AiAvailability>) {
          // Switching to true does not reopen a strip that an earlier false closed.
          ai_available = e.enabled ? 1 : 0;
          if (!e.enabled) {
            close_ai_strip(cx);
            fetch_account(cx);
          }
        }
      },
      event.value);
  push_panel(cx);
  cx.notify();
}

}  // namespace vantorel::console
