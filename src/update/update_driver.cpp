/*
 * Carries out what the update flow decides and brings the outcomes back to it. A check runs
 * through the services while check_task waits; its answer is applied to the flow, which may ask
 * for a download. A download gets two tasks, one feeding progress totals and one the final result.
 * The tasks reach the flow through the access function, which returns false once the owner is
 * gone. The ticket or generation handed out at the start travels with the answer, so the flow can
 * tell which run it belongs to.
 */
#include "update/update_driver.h"

#include <boost/asio/bind_executor.hpp>

#include <mutex>
#include <vector>

#include "base/runtime.h"
#include "ui/task.h"

namespace vantorel::update {

namespace asio = boost::asio;

// Running tasks hold this by shared pointer, so access and services stay alive for them even after
// the driver is destroyed. The app is a plain pointer and has to outlive the tasks.
struct UpdateDriver::Shared {
  ui::App* app;
  FlowAccess access;
  std::shared_ptr<UpdateServices> services;
  std::int64_t build_number;
};

namespace {

using Shared = UpdateDriver::Shared;

// A value handed from any thread to one waiting foreground task, whichever comes first.
template <class T>
class Handoff {
 public:
  // If nobody waits yet, the value is stored; a second one stored before a wait replaces the
  // first.
  void deliver(T value) {
    std::unique_lock lock(mutex_);
    if (waiter_) {
      auto waiter = std::move(waiter_);
      // A moved-from std::function is left in an unspecified state, so it is cleared explicitly;
      // otherwise a later delivery could take it for a waiter.
      waiter_ = nullptr;
      // The callback runs outside the lock, so it may use this handoff again without deadlocking.
      lock.unlock();
      waiter(std::move(value));
      return;
    }
    value_.emplace(std::move(value));
  }
  // With a value already stored, done runs at once on the calling thread; otherwise it runs later
  // on the delivering thread.
  void wait(std::function<void(T)> done) {
    std::unique_lock lock(mutex_);
    if (value_) {
      T value = std::move(*value_);
      // Moving out of an optional leaves it engaged, so without the reset the next wait would
      // receive an emptied value.
      value_.reset();
      lock.unlock();
      done(std::move(value));
      return;
    }
    waiter_ = std::move(done);
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
  std::function<void(T)> waiter_;
};

// Declared ahead because check_task, defined before it, can start a download.
void start_download(const std::shared_ptr<Shared>& shared, UpdateFlow& flow,
                    UpdateFlow::DownloadStart start, const control::ApiClient& api);

// The parameters are taken by value because they live on in the coroutine frame; references could
// dangle once the task is suspended.
ui::Task check_task(std::shared_ptr<Shared> shared, UpdateFlow::CheckTicket ticket,
                    control::ApiClient api) {
  auto handoff = std::make_shared<Handoff<CheckResult>>();
  // The check starts before the task waits. An answer that comes first is kept by the handoff.
  shared->services->check_release(api, shared->build_number, [handoff](CheckResult result) {
    handoff->deliver(std::move(result));
  });
  std::function<void(std::function<void(CheckResult)>)> wait =
      [handoff](std::function<void(CheckResult)> done) { handoff->wait(std::move(done)); };
  CheckResult result = co_await shared->app->wait_for<CheckResult>(std::move(wait));
  UpdateFlow::CheckApplied applied;
  const bool alive = shared->access([&](UpdateFlow& flow) {
    applied = flow.apply_check_result(ticket, result, true);
    // The folder is cleaned before a download is started, so the clean-up is not requested over a
    // download that already uses it.
    if (applied.clean_folder) shared->services->clean_updates_dir();
    if (applied.download) start_download(shared, flow, std::move(*applied.download), api);
    return applied.changed;
  });
  // Printed after the owner's update has ended, and just while the owner still exists.
  if (alive && applied.error_line) shared->services->error_line(*applied.error_line);
}

ui::Task progress_task(std::shared_ptr<Shared> shared, std::uint64_t generation,
                       std::shared_ptr<QueueReceiver<std::uint64_t>> progress) {
  for (;;) {
    std::function<void(std::function<void(bool)>)> ready =
        [progress](std::function<void(bool)> done) {
          // The error code is ignored: the wake-up merely says that it is worth looking, and
          // try_receive below tells items from a closed queue.
          progress->async_wait_ready(asio::bind_executor(
              tracking_runtime().executor(), [done](boost::system::error_code) { done(true); }));
        };
    co_await shared->app->wait_for<bool>(std::move(ready));
    // Everything that arrived meanwhile is applied in one update of the owner.
    std::vector<std::uint64_t> totals;
    bool closed = false;
    for (;;) {
      auto next = progress->try_receive();
      if (!next.item) {
        // The closed flag is read when no item is left, so totals sent just before closing are
        // still applied.
        closed = next.closed;
        break;
      }
      totals.push_back(*next.item);
    }
    if (!totals.empty()) {
      const bool alive = shared->access([&](UpdateFlow& flow) {
        bool changed = false;
        // apply_progress stands left of the || on purpose: the other way round, the first change
        // would short-circuit the calls for the remaining totals.
        for (std::uint64_t total : totals)
          changed = flow.apply_progress(generation, total) || changed;
        return changed;
      });
      if (!alive) co_return;
    }
    if (closed) co_return;
  }
}

ui::Task result_task(std::shared_ptr<Shared> shared, std::uint64_t generation,
                     std::shared_ptr<Handoff<Result<std::filesystem::path>>> handoff) {
  std::function<void(std::function<void(Result<std::filesystem::path>)>)> wait =
      [handoff](std::function<void(Result<std::filesystem::path>)> done) {
        handoff->wait(std::move(done));
      };
  Result<std::filesystem::path> result =
      co_await shared->app->wait_for<Result<std::filesystem::path>>(std::move(wait));
  // Nothing follows the update, so it does not matter here whether the owner was still there.
  shared->access([&](UpdateFlow& flow) { return flow.apply_download_result(generation, result); });
}

void start_download(const std::shared_ptr<Shared>& shared, UpdateFlow& flow,
                    UpdateFlow::DownloadStart start, const control::ApiClient& api) {
  auto queue = unbounded_queue<std::uint64_t>();
  auto handoff = std::make_shared<Handoff<Result<std::filesystem::path>>>();
  auto cancel = shared->services->download_installer(
      api, std::move(start.offer), std::move(queue.sender),
      [handoff](Result<std::filesystem::path> result) { handoff->deliver(std::move(result)); });
  // The flow holds the cancel handle, which ties the download to the owner's lifetime. Moving the
  // offer out above left start.generation intact.
  flow.attach_download(start.generation, std::move(cancel));
  progress_task(shared, start.generation,
                std::make_shared<QueueReceiver<std::uint64_t>>(std::move(queue.receiver)));
  result_task(shared, start.generation, std::move(handoff));
}

}  // namespace

UpdateDriver::UpdateDriver(ui::App& app, FlowAccess access,
                           std::shared_ptr<UpdateServices> services, std::int64_t build_number)
    : shared_(std::make_shared<Shared>(
          Shared{&app, std::move(access), std::move(services), build_number})) {}

bool UpdateDriver::check_update(UpdateFlow& flow, bool forced,
                                const std::optional<control::ApiClient>& api) const {
  UpdateFlow::CheckStart start = flow.check_update(forced, api.has_value(), shared_->build_number);
  // Dereferencing api relies on the flow asking for a run just when it was told that a client
  // exists; download_update and the retry below rely on the same.
  if (start.run) check_task(shared_, *start.run, *api);
  return start.changed;
}

bool UpdateDriver::download_update(UpdateFlow& flow, UpdateOffer offer, bool mandatory,
                                   const std::optional<control::ApiClient>& api) const {
  UpdateFlow::DownloadRequest request =
      flow.download_update(std::move(offer), mandatory, api.has_value());
  if (request.start) start_download(shared_, flow, std::move(*request.start), *api);
  return request.changed;
}

// Either launches the ready installer or passes on the flow's retry. The launch outcome goes back
// to the flow in both cases: a failed start gives installer_started false, and the flow decides
// whether to redraw.
InstallStep UpdateDriver::install_update(UpdateFlow& flow, bool round_running,
                                         const std::optional<control::ApiClient>& api) const {
  UpdateFlow::InstallRequest request = flow.install_update(round_running, api.has_value());
  InstallStep step;
  if (request.launch) {
    Result<void> started =
        shared_->services->launch_installer(request.launch->path, request.launch->offer);
    step.installer_started = started.has_value();
    step.changed = flow.apply_launch_result(started);
    return step;
  }
  step.changed = request.retry.changed;
  if (request.retry.start) start_download(shared_, flow, std::move(*request.retry.start), *api);
  return step;
}

}  // namespace vantorel::update
