// The account: the embedded login view and what its end changes, the account record, signing
// out, and the AI switch (which needs a login). The credential store is reached only from jobs:
// the desktop's keyring may wait for the user.

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/ui_waits.h"

namespace vantorel::console {

ui::Task account_fetch_task(WeakConsole weak, ui::App& app, std::shared_ptr<AccountPort> account,
                            control::ApiClient api, std::string session) {
  using Outcome = control::ApiResult<control::AccountRecord>;
  std::function<void(std::function<void(Outcome)>)> ask =
      [account, api, session](std::function<void(Outcome)> done) {
        account->account_info(api, session, std::move(done));
      };
  auto answer = app.wait_for<Outcome>(ask);
  auto outcome = co_await answer;
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
    c.apply_account(std::move(outcome), session, cx);
  });
}

ui::Task sign_out_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                       std::shared_ptr<AccountPort> account, control::ApiClient api) {
  std::function<Result<void>()> work = [account, api] { return account->delete_session(api); };
  auto job = job_result(app, jobs, work);
  auto deleted = co_await job;
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) { c.finish_sign_out(deleted, cx); });
}

ui::Task delete_login_task(ui::App& app, std::shared_ptr<JobRunner> jobs,
                           std::shared_ptr<AccountPort> account, control::ApiClient api) {
  // The session is already forgotten; a failed deletion changes nothing more.
  std::function<Result<void>()> work = [account, api] { return account->delete_session(api); };
  auto job = job_result(app, jobs, work);
  co_await job;
}

void Console::open_login(ui::Context<Console>& cx) {
  if (restoring_login || login || !api || !ports_.login) return;
  ui::App& app = cx.app();
  ui::Window* window = console_window_ptr(app);
  if (!window) return;
  std::optional<ui::FocusHandle> remembered = window->focused();
  ui::App* a = &app;
  login = ports_.login->create(app, *window, *api, focus_visible,
                               [weak = cx.weak_entity(), a, remembered](LoginEvent event) {
                                 weak.update(*a, [&](Console& c, ui::Context<Console>& cx) {
                                   c.on_login_event(event, remembered, cx);
                                 });
                               });
  cx.notify();
}

void Console::on_login_event(const LoginEvent& event,
                             const std::optional<ui::FocusHandle>& remembered,
                             ui::Context<Console>& cx) {
  const auto* logged_in = std::get_if<LoginEvent::LoggedIn>(&event.value);
  if (logged_in) {
    session_id = logged_in->outcome.session_id;
    error = logged_in->outcome.notice;
    prefs.account_label = logged_in->outcome.account_label;
    ports_.prefs->save(prefs);
    fetch_account(cx);
  }
  login.reset();
  if (ui::Window* w = console_window_ptr(cx.app())) {
    // What the focus was on may have gone with the pages shown meanwhile: then nothing has it.
    if (!remembered || !w->restore_focus(*remembered)) w->blur();
  }
  const bool start = std::exchange(start_after_login, false);
  if (logged_in && start && !picking_on_screen &&
      (capture_status == CaptureStatus::PictureFrames ||
       capture_status == CaptureStatus::WindowFrames) &&
      frame && prefs.selection.runtime_profile() && api && !resume_next && session_id &&
      !restoring_login)
    start_round(cx);
  cx.notify();
}

void Console::fetch_account(ui::Context<Console>& cx) {
  if (!api || !session_id) {
    account.reset();
    return;
  }
  account_fetch_task(cx.weak_entity(), cx.app(), ports_.account, *api, *session_id);
}

void Console::apply_account(control::ApiResult<control::AccountRecord> outcome,
                            const std::string& session, ui::Context<Console>& cx) {
  // A record asked for another session (signed out, or logged in as someone else since) is not
  // this account's.
  if (session_id != session) return;
  if (outcome)
    account = std::move(*outcome);
  else
    log_line(texts::kAccountFetchFailed + outcome.error().full_text());
  cx.notify();
}

void Console::sign_out(ui::Context<Console>& cx) {
  if (ending || sign_out_pending_) return;
  if (!api) {
    finish_sign_out({}, cx);
    return;
  }
  sign_out_pending_ = true;
  sign_out_task(cx.weak_entity(), cx.app(), ports_.jobs, ports_.account, *api);
}

void Console::finish_sign_out(const Result<void>& deleted, ui::Context<Console>& cx) {
  sign_out_pending_ = false;
  if (!deleted) {
    // The stored login is still there: the user stays signed in.
    error = deleted.error().full_text();
    cx.notify();
    return;
  }
  end_tracking(cx);
  clear_session();
  account.reset();
  prefs.account_label.reset();
  ports_.prefs->save(prefs);
  cx.notify();
}

void Console::clear_session() {
  session_id.reset();
  account_menu_open = false;
}

void Console::delete_stored_login(ui::Context<Console>& cx) {
  if (!api) return;
  delete_login_task(cx.app(), ports_.jobs, ports_.account, *api);
}

void Console::toggle_ai(ui::Context<Console>& cx) {
  if (round) return;
  if (!session_id) {
    open_login(cx);
    return;
  }
  prefs.ai_enabled = !prefs.ai_enabled;
  error.reset();
  commit_prefs(cx);
}

}  // namespace vantorel::console
