#pragma once

// A bounded channel between plain threads: senders wait while it is full, the receiver waits
// (with a time-out) while it is empty. The channel closes when every sender or the receiver is
// dropped: a waiting sender or receiver wakes and learns it is closed, values already queued can
// still be received after the senders are gone, and sends to a channel without a receiver fail,
// handing the value back.
//
//   auto [tx, rx] = make_blocking_channel<Message>(1);
//   worker:  if (auto back = tx.send(std::move(m))) { /* handed back: nobody listens any more */ }
//   console: if (auto r = rx.recv_for(120ms); r.value) handle(*r.value);

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantorel {

namespace blocking_channel_detail {

template <class T>
struct State {
  explicit State(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
  std::mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace blocking_channel_detail

enum class TrySendStatus { Sent, Full, Closed };

template <class T>
struct TrySendResult {
  TrySendStatus status = TrySendStatus::Sent;
  std::optional<T> value;  // the value handed back when it was not sent
};

enum class RecvStatus { Received, TimedOut, Closed };

template <class T>
struct RecvResult {
  RecvStatus status = RecvStatus::TimedOut;
  std::optional<T> value;  // set when `status` is Received
};

template <class T>
class BlockingSender {
 public:
  using State = blocking_channel_detail::State<T>;
  explicit BlockingSender(std::shared_ptr<State> state) : state_(std::move(state)) {}
  BlockingSender(const BlockingSender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  BlockingSender& operator=(const BlockingSender& other) {
    if (this != &other) {
      BlockingSender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  BlockingSender(BlockingSender&& other) noexcept : state_(std::move(other.state_)) {}
  BlockingSender& operator=(BlockingSender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~BlockingSender() { release(); }

  // Waits until there is room, then queues the value. When the receiver is gone (before or
  // while waiting) the value is handed back instead.
  std::optional<T> send(T value) {
    if (!state_) return std::optional<T>(std::move(value));
    std::unique_lock lock(state_->mutex);
    state_->not_full.wait(
        lock, [&] { return !state_->receiver_alive || state_->queue.size() < state_->capacity; });
    if (!state_->receiver_alive) return std::optional<T>(std::move(value));
    state_->queue.push_back(std::move(value));
    state_->not_empty.notify_one();
    return std::nullopt;
  }

  // Queues the value only when there is room right now.
  TrySendResult<T> try_send(T value) {
    if (!state_) return {TrySendStatus::Closed, std::move(value)};
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return {TrySendStatus::Closed, std::move(value)};
    if (state_->queue.size() >= state_->capacity) return {TrySendStatus::Full, std::move(value)};
    state_->queue.push_back(std::move(value));
    state_->not_empty.notify_one();
    return {TrySendStatus::Sent, std::nullopt};
  }

  // True once the receiver is gone.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) state_->not_empty.notify_all();
    }
    state_.reset();
  }
  std::shared_ptr<State> state_;
};

template <class T>
class BlockingReceiver {
 public:
  using State = blocking_channel_detail::State<T>;
  explicit BlockingReceiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
  BlockingReceiver(const BlockingReceiver&) = delete;
  BlockingReceiver& operator=(const BlockingReceiver&) = delete;
  BlockingReceiver(BlockingReceiver&& other) noexcept : state_(std::move(other.state_)) {}
  BlockingReceiver& operator=(BlockingReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~BlockingReceiver() { release(); }

  // Waits up to `timeout` for a value. Closed once the queue is empty and every sender is gone.
  template <class Rep, class Period>
  RecvResult<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    if (!state_) return {RecvStatus::Closed, std::nullopt};
    std::unique_lock lock(state_->mutex);
    const bool ready = state_->not_empty.wait_for(
        lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(ready);
  }

  // Takes a value if one is queued, without waiting.
  RecvResult<T> try_recv() { return recv_for(std::chrono::nanoseconds(0)); }

 private:
  RecvResult<T> take(bool ready) {
    if (!state_->queue.empty()) {
      RecvResult<T> result{RecvStatus::Received, std::move(state_->queue.front())};
      state_->queue.pop_front();
      state_->not_full.notify_one();
      return result;
    }
    if (ready && state_->senders == 0) return {RecvStatus::Closed, std::nullopt};
    return {RecvStatus::TimedOut, std::nullopt};
  }
  void release() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed after the lock is released
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
      state_->not_full.notify_all();
    }
    state_.reset();
  }
  std::shared_ptr<State> state_;
};

template <class T>
std::pair<BlockingSender<T>, BlockingReceiver<T>> make_blocking_channel(std::size_t capacity = 1) {
  auto state = std::make_shared<blocking_channel_detail::State<T>>(capacity);
  return {BlockingSender<T>(state), BlockingReceiver<T>(state)};
}

}  // namespace vantorel
