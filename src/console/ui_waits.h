#pragma once

// Awaitables for the controller's foreground tasks: the next item of a queue fed by another
// thread, a blocking job's result, and the end of a round's session task. Each resumes the task
// on the UI thread; a task whose app is gone first is destroyed with the app.

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/system/error_code.hpp>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/async_queue.h"
#include "base/done_queue.h"
#include "base/runtime.h"
#include "console/service_ports.h"
#include "ui/app.h"

namespace vantorel::console {

namespace wait_detail {

// The item travels in a shared box: the UI layer's completions are copied, items may not be.
template <class T>
using Box = std::shared_ptr<std::optional<T>>;

template <class T>
void take_next(std::shared_ptr<QueueReceiver<T>> rx, std::function<void(Box<T>)> done) {
  auto r = rx->try_receive();
  if (r.item || r.closed) {
    done(std::make_shared<std::optional<T>>(std::move(r.item)));
    return;
  }
  // The wake-up runs on a runtime thread; the item then travels to the UI thread with `done`.
  rx->async_wait_ready(
      boost::asio::bind_executor(tracking_runtime().executor(),
                                 [rx, done = std::move(done)](boost::system::error_code) mutable {
                                   take_next(std::move(rx), std::move(done));
                                 }));
}

inline boost::asio::awaitable<void> wait_closed(std::shared_ptr<DoneReceiver> done) {
  co_await done->async_wait();
}

template <class T>
struct NextItemAwaiter {
  ui::CompletionAwaiter<Box<T>> inner;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { inner.await_suspend(h); }
  std::optional<T> await_resume() { return std::move(*inner.await_resume()); }
};

}  // namespace wait_detail

// The next item of `rx`, or nothing once it is closed and empty. Only one task may wait on a
// receiver at a time.
template <class T>
auto next_item(ui::App& app, std::shared_ptr<QueueReceiver<T>> rx) {
  return wait_detail::NextItemAwaiter<T>{app.wait_for<wait_detail::Box<T>>(
      [rx](std::function<void(wait_detail::Box<T>)> done) { wait_detail::take_next(rx, done); })};
}

// Runs `work` on the job runner and gives its result.
//
// GCC 12 destroys temporaries of a co_await expression twice: in a task, name the work and the
// awaiter first (`auto job = job_result(app, jobs, work); auto r = co_await job;`). The same
// holds for every awaitable here.
template <class R>
auto job_result(ui::App& app, std::shared_ptr<JobRunner> jobs, std::function<R()> work) {
  return app.wait_for<R>(
      [jobs, work](std::function<void(R)> done) { jobs->run([work, done] { done(work()); }); });
}

// Resumes the task in a later turn of the UI thread, outside the update that started it.
inline auto next_turn(ui::App& app) {
  return app.wait_for<bool>([](std::function<void(bool)> done) { done(true); });
}

// Completes when the round's session task has ended (its done queue delivered or closed).
inline auto round_done(ui::App& app, std::shared_ptr<DoneReceiver> rx) {
  return app.wait_for<bool>([rx](std::function<void(bool)> done) {
    boost::asio::co_spawn(tracking_runtime().executor(), wait_detail::wait_closed(rx),
                          [done](std::exception_ptr) { done(true); });
  });
}

}  // namespace vantorel::console
