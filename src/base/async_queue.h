#pragma once

// A first-in first-out queue between threads and tasks, bounded (a capacity of at least 1) or
// unbounded. Senders may be copied; the queue closes for the receiver when the last sender is gone
// (or one calls `close`), and the receiver still takes every item sent before that. When the
// receiver is gone, sends fail, and senders waiting for room are woken.
//
// Every operation can be used from any thread: the try-operations never wait, the async ones take
// any Asio completion token (and can be cancelled through it), the blocking ones serve plain
// threads.

#include "base/channel_waiters.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantorel {

enum class SendStatus { sent, full, closed };

namespace channel_detail {

template <class T>
struct QueueState {
  explicit QueueState(std::size_t cap) : capacity(cap < 1 ? 1 : cap) {}
  std::mutex mutex;
  std::deque<T> items;
  std::size_t capacity;
  std::size_t senders = 1;
  bool senders_closed = false;
  bool receiver_gone = false;
  // Wakes the receiver (an item arrived or the senders closed).
  WaiterList receiver_waiters;
  // Wakes senders (room was made or the receiver left).
  WaiterList sender_waiters;
};

}  // namespace channel_detail

template <class T>
class QueueSender {
 public:
  explicit QueueSender(std::shared_ptr<channel_detail::QueueState<T>> state)
      : state_(std::move(state)) {}
  QueueSender(const QueueSender& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  QueueSender& operator=(const QueueSender& other) {
    if (this != &other) *this = QueueSender(other);
    return *this;
  }
  QueueSender(QueueSender&&) noexcept = default;
  QueueSender& operator=(QueueSender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~QueueSender() { release(); }

  // Puts the item at the end unless the queue is full or closed; never waits.
  SendStatus try_send(T item) {
    if (!state_) return SendStatus::closed;
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone || state_->senders_closed) return SendStatus::closed;
    if (state_->items.size() >= state_->capacity) return SendStatus::full;
    state_->items.push_back(std::move(item));
    state_->receiver_waiters.wake_all();
    return SendStatus::sent;
  }

  // As `try_send`, first taking out every waiting item for which `replaced(item)` holds: for
  // items of which only the newest matters, so that a receiver that falls behind holds one of
  // them at most. The new item goes at the end; the other items keep their order.
  template <class Replaced>
  SendStatus try_send_replacing(T item, Replaced&& replaced) {
    if (!state_) return SendStatus::closed;
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone || state_->senders_closed) return SendStatus::closed;
    std::erase_if(state_->items, [&](const T& waiting) { return replaced(waiting); });
    if (state_->items.size() >= state_->capacity) return SendStatus::full;
    state_->items.push_back(std::move(item));
    state_->receiver_waiters.wake_all();
    return SendStatus::sent;
  }

  // Completes when there is room or the queue is closed (the receiver left), without sending;
  // `operation_aborted` when cancelled.
  template <class Token>
  auto async_wait_room(Token&& token) {
    auto* s = state_.get();
    return channel_detail::async_wait_until(
        state_, s->mutex, s->sender_waiters,
        [s] { return s->receiver_gone || s->senders_closed || s->items.size() < s->capacity; },
        std::forward<Token>(token));
  }

  // Waits for room, then sends; true when the item went in, false when the queue closed first.
  // Cancellation propagates as `boost::system::system_error` (operation_aborted).
  boost::asio::awaitable<bool> send(T item) {
    for (;;) {
      if (!state_) co_return false;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone || state_->senders_closed) co_return false;
        if (state_->items.size() < state_->capacity) {
          state_->items.push_back(std::move(item));
          state_->receiver_waiters.wake_all();
          co_return true;
        }
      }
      co_await async_wait_room(boost::asio::use_awaitable);
    }
  }

  // Blocks the calling thread until the item went in (true) or the queue closed (false).
  bool send_blocking(T item) {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    state_->sender_waiters.blocking().wait(lock, [&] {
      return state_->receiver_gone || state_->senders_closed ||
             state_->items.size() < state_->capacity;
    });
    if (state_->receiver_gone || state_->senders_closed) return false;
    state_->items.push_back(std::move(item));
    state_->receiver_waiters.wake_all();
    return true;
  }

  // The receiver is gone (or the queue was closed): every further send fails.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone || state_->senders_closed;
  }

  // Closes the queue for every sender; the receiver takes what is queued, then sees the end.
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->senders_closed = true;
    state_->receiver_waiters.wake_all();
    state_->sender_waiters.wake_all();
  }

 private:
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) {
        state_->senders_closed = true;
        state_->receiver_waiters.wake_all();
      }
    }
    state_.reset();
  }

  std::shared_ptr<channel_detail::QueueState<T>> state_;
};

// What a non-waiting receive found.
template <class T>
struct TryReceive {
  std::optional<T> item;  // set when an item was taken
  bool closed = false;    // no item, and none will come
};

template <class T>
class QueueReceiver {
 public:
  explicit QueueReceiver(std::shared_ptr<channel_detail::QueueState<T>> state)
      : state_(std::move(state)) {}
  QueueReceiver(QueueReceiver&&) noexcept = default;
  QueueReceiver& operator=(QueueReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  QueueReceiver(const QueueReceiver&) = delete;
  QueueReceiver& operator=(const QueueReceiver&) = delete;
  ~QueueReceiver() { release(); }

  TryReceive<T> try_receive() {
    TryReceive<T> result;
    if (!state_) {
      result.closed = true;
      return result;
    }
    std::lock_guard lock(state_->mutex);
    take_locked(result);
    return result;
  }

  // An item is waiting, or the queue is closed (nothing waiting and no sender left).
  bool is_ready() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->items.empty() || state_->senders_closed;
  }

  // No item waits and none will come.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->items.empty() && state_->senders_closed;
  }

  // Completes once `is_ready()` holds, without taking anything; `operation_aborted` when cancelled.
  template <class Token>
  auto async_wait_ready(Token&& token) {
    auto* s = state_.get();
    return channel_detail::async_wait_until(
        state_, s->mutex, s->receiver_waiters,
        [s] { return !s->items.empty() || s->senders_closed; }, std::forward<Token>(token));
  }

  // The next item, or nothing once the queue is closed and empty.
  boost::asio::awaitable<std::optional<T>> receive() {
    for (;;) {
      auto r = try_receive();
      if (r.item || r.closed) co_return std::move(r.item);
      co_await async_wait_ready(boost::asio::use_awaitable);
    }
  }

  std::optional<T> receive_blocking() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->receiver_waiters.blocking().wait(
        lock, [&] { return !state_->items.empty() || state_->senders_closed; });
    TryReceive<T> result;
    take_locked(result);
    return std::move(result.item);
  }

  // As `receive_blocking`, giving up after `timeout`.
  template <class Rep, class Period>
  TryReceive<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    TryReceive<T> result;
    if (!state_) {
      result.closed = true;
      return result;
    }
    std::unique_lock lock(state_->mutex);
    state_->receiver_waiters.blocking().wait_for(
        lock, timeout, [&] { return !state_->items.empty() || state_->senders_closed; });
    take_locked(result);
    return result;
  }

  // Leaves the queue: queued items are dropped, senders fail from now on.
  void close() { release(); }

 private:
  void take_locked(TryReceive<T>& result) {
    if (!state_->items.empty()) {
      result.item = std::move(state_->items.front());
      state_->items.pop_front();
      state_->sender_waiters.wake_all();
    } else {
      result.closed = state_->senders_closed;
    }
  }

  void release() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed after the lock is released
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      dropped.swap(state_->items);
      state_->sender_waiters.wake_all();
    }
    state_.reset();
  }

  std::shared_ptr<channel_detail::QueueState<T>> state_;
};

template <class T>
struct Queue {
  QueueSender<T> sender;
  QueueReceiver<T> receiver;
};

template <class T>
Queue<T> bounded_queue(std::size_t capacity) {
  auto state = std::make_shared<channel_detail::QueueState<T>>(capacity);
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

template <class T>
Queue<T> unbounded_queue() {
  return bounded_queue<T>(std::numeric_limits<std::size_t>::max());
}

}  // namespace vantorel
