// The start-up tasks: the release timer, the login restore and the `--target` window search.

#include <chrono>

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/ui_waits.h"
#include "update/release_timer.h"

namespace vantorel::console {

namespace {
constexpr int kTargetAttempts = 30;
constexpr auto kTargetAttemptGap = std::chrono::milliseconds(500);
}  // namespace

ui::Task run_release_timer(WeakConsole weak, ui::App& app) {
  return update::run_release_timer(app, [weak, &app] {
    return weak.update(app, [](Console& c, ui::Context<Console>& cx) { c.on_release_timer(cx); });
  });
}

ui::Task restore_login(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                       std::shared_ptr<AccountPort> account, control::ApiClient api) {
  std::function<Result<std::optional<std::string>>()> work = [account, api] {
    return account->load_session(api);
  };
  auto job = job_result(app, jobs, work);
  auto outcome = co_await job;
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) { c.on_login_restored(outcome, cx); });
}

ui::Task search_target_window(WeakConsole weak, ui::App& app, std::string target) {
  // The first attempt runs once the controller's construction is over.
  auto turn = next_turn(app);
  co_await turn;
  for (int attempt = 1;; ++attempt) {
    bool found = false;
    if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
          found = c.try_target_window(target, cx);
        }))
      co_return;
    if (found || attempt >= kTargetAttempts) co_return;
    co_await app.timer(kTargetAttemptGap);
  }
}

void Console::on_release_timer(ui::Context<Console>& cx) { check_update(false, cx); }

void Console::on_login_restored(const Result<std::optional<std::string>>& outcome,
                                ui::Context<Console>& cx) {
  restoring_login = false;
  // A read error (or a failed job) leaves the session as it was, without a message.
  if (outcome) {
    session_id = *outcome;
    if (!session_id) clear_session();
  }
  fetch_account(cx);
  cx.notify();
}

bool Console::try_target_window(const std::string& target, ui::Context<Console>& cx) {
  refresh_windows(cx);
  for (const auto& candidate : windows) {
    if (candidate.title.find(target) == std::string::npos) continue;
    capture::WindowCandidate found = candidate;
    // A capture is refused while a round runs; the demonstration data must not replace that
    // round's state then.
    const bool capture_starts = !round;
    start_capture(capture::CaptureSource{capture::CaptureSource::Window{std::move(found)}}, cx);
    if (demo && capture_starts) load_demo(cx);
    return true;
  }
  return false;
}

}  // namespace vantorel::console
