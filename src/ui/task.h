#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vantorel::ui {

// A foreground task: a C++20 coroutine that runs on the UI thread. It starts at once and runs
// until its first suspension; whoever resumes it (a timer, a posted completion) does so on the UI
// thread. The Task object is only a view of its completion: dropping it does not stop the work
// (tasks are detached), and the app destroys any task still suspended when it shuts down.
// Tasks hold weak handles to the entities they work for and end when an update reports the
// entity gone.
class Task {
 public:
  struct State {
    bool done = false;
    std::vector<std::function<void()>> on_done;
  };

  struct promise_type {
    std::shared_ptr<State> state = std::make_shared<State>();
    Task get_return_object() { return Task(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept {
      state->done = true;
      auto callbacks = std::move(state->on_done);
      for (auto& cb : callbacks) cb();
      return {};
    }
    void return_void() {}
    // Exceptions must not leave a task: a view's task has nobody to report to.
    void unhandled_exception() { std::terminate(); }
  };

  Task() = default;
  bool done() const { return !state_ || state_->done; }
  // Runs `f` when the task finishes (at once when it already has).
  void on_done(std::function<void()> f) {
    if (done())
      f();
    else
      state_->on_done.push_back(std::move(f));
  }

 private:
  explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace vantorel::ui
