#pragma once

// A latest-value channel: one sender publishes values, any number of receivers look at the newest.
// A newer value replaces one that was not read yet (nothing queues up), and every publication wakes
// every waiting receiver. Each receiver remembers the version it last marked as seen; it has a
// change when a newer value was published or the sender is gone.
//
// Usable from any thread: `send` and the receivers' `has_changed`/`borrow_and_update` never block
// for long (one short lock while a value is copied); `async_changed` serves Asio code and
// `wait_changed` plain threads.

#include "base/channel_waiters.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace vantorel {

namespace channel_detail {

template <class T>
struct LatestValueState {
  explicit LatestValueState(T initial) : value(std::move(initial)) {}
  std::mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool sender_closed = false;
  WaiterList waiters;
};

}  // namespace channel_detail

template <class T>
class LatestValueSender {
 public:
  explicit LatestValueSender(std::shared_ptr<channel_detail::LatestValueState<T>> state)
      : state_(std::move(state)) {}
  LatestValueSender(LatestValueSender&&) noexcept = default;
  LatestValueSender& operator=(LatestValueSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  LatestValueSender(const LatestValueSender&) = delete;
  LatestValueSender& operator=(const LatestValueSender&) = delete;
  ~LatestValueSender() { close(); }

  // Publishes a value, replacing the current one, and wakes every waiting receiver. Every call is
  // a new version, also when the value equals the previous one.
  void send(T value) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->value = std::move(value);
    ++state_->version;
    state_->waiters.wake_all();
  }

  // The receivers see the channel as closed; further sends do nothing.
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_closed = true;
      state_->waiters.wake_all();
    }
    state_.reset();
  }

 private:
  std::shared_ptr<channel_detail::LatestValueState<T>> state_;
};

template <class T>
class LatestValueReceiver {
 public:
  explicit LatestValueReceiver(std::shared_ptr<channel_detail::LatestValueState<T>> state)
      : state_(std::move(state)) {}
  // A copy starts with the original's seen version.
  LatestValueReceiver(const LatestValueReceiver&) = default;
  LatestValueReceiver& operator=(const LatestValueReceiver&) = default;
  LatestValueReceiver(LatestValueReceiver&&) noexcept = default;
  LatestValueReceiver& operator=(LatestValueReceiver&&) noexcept = default;

  // A value newer than the one last marked as seen exists, or the sender is gone.
  bool has_changed() const {
    std::lock_guard lock(state_->mutex);
    return changed_locked();
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->sender_closed;
  }

  // A copy of the current value, without marking it as seen.
  T current() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A copy of the current value, marked as seen.
  T borrow_and_update() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  // Completes with no error once `has_changed()` holds (immediately if it already does), or with
  // `operation_aborted` when cancelled. Signature void(boost::system::error_code).
  template <class Token>
  auto async_changed(Token&& token) {
    auto* state = state_.get();
    const std::uint64_t seen = seen_;
    return channel_detail::async_wait_until(
        state_, state->mutex, state->waiters,
        [state, seen] { return state->sender_closed || state->version > seen; },
        std::forward<Token>(token));
  }

  // Blocks the calling thread until `has_changed()` holds.
  void wait_changed() {
    std::unique_lock lock(state_->mutex);
    state_->waiters.blocking().wait(lock, [&] { return changed_locked(); });
  }

  // As `wait_changed`, giving up after `timeout`; returns whether a change is there.
  template <class Rep, class Period>
  bool wait_changed_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->waiters.blocking().wait_for(lock, timeout, [&] { return changed_locked(); });
  }

 private:
  bool changed_locked() const { return state_->sender_closed || state_->version > seen_; }

  std::shared_ptr<channel_detail::LatestValueState<T>> state_;
  std::uint64_t seen_ = 0;
};

template <class T>
struct LatestValueChannel {
  LatestValueSender<T> sender;
  LatestValueReceiver<T> receiver;
};

// A channel holding `initial`, which counts as already seen by the first receiver.
template <class T>
LatestValueChannel<T> latest_value_channel(T initial) {
  auto state = std::make_shared<channel_detail::LatestValueState<T>>(std::move(initial));
  return {LatestValueSender<T>(state), LatestValueReceiver<T>(state)};
}

}  // namespace vantorel
