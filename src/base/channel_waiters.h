#pragma once

// The waiting machinery shared by the channels of this folder (latest-value channel, queues, done
// queue). A channel keeps its state under one mutex; a party that finds nothing to do registers a
// waiter and is woken when the state changes. Waiting works three ways, so that the same channel
// serves the runtime's coroutines, plain threads and the UI thread:
//   - asynchronously with any Asio completion token (cancellable through the token's cancellation
//     slot, as `||` of the awaitable operators needs);
//   - blocking on a condition variable;
//   - not at all, through the channels' try-operations.

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/system/error_code.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::channel_detail {

using ErrorCode = boost::system::error_code;

// One registered wait. Completing it is idempotent: the first call wins (the state change or the
// cancellation), later calls do nothing.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void complete(ErrorCode ec) = 0;
  virtual bool done() const = 0;
};

template <class Handler>
class HandlerWaiter final : public Waiter,
                            public std::enable_shared_from_this<HandlerWaiter<Handler>> {
 public:
  explicit HandlerWaiter(Handler handler)
      : work_(boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                  boost::asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {}

  void complete(ErrorCode ec) override {
    std::optional<Handler> handler;
    {
      std::lock_guard lock(mutex_);
      if (!handler_) return;
      handler.emplace(std::move(*handler_));
      handler_.reset();
    }
    auto executor = boost::asio::get_associated_executor(*handler);
    // Never run the handler inside the caller: the caller may hold a channel's lock or be a
    // cancellation emitted from within another operation.
    boost::asio::post(executor, [h = std::move(*handler), ec, work = std::move(work_)]() mutable {
      std::move(h)(ec);
    });
  }

  bool done() const override {
    std::lock_guard lock(mutex_);
    return !handler_.has_value();
  }

  // Called once, by the initiating thread, while it still owns the handler's slot.
  void connect_cancellation() {
    std::lock_guard lock(mutex_);
    if (!handler_) return;
    auto slot = boost::asio::get_associated_cancellation_slot(*handler_);
    if (slot.is_connected()) {
      std::weak_ptr<HandlerWaiter> weak = this->shared_from_this();
      slot.assign([weak](boost::asio::cancellation_type) {
        if (auto self = weak.lock()) self->complete(boost::asio::error::operation_aborted);
      });
    }
  }

 private:
  using WorkExecutor = std::decay_t<decltype(boost::asio::prefer(
      std::declval<boost::asio::associated_executor_t<Handler>>(),
      boost::asio::execution::outstanding_work.tracked))>;

  mutable std::mutex mutex_;
  WorkExecutor work_;
  std::optional<Handler> handler_;
};

// The parties waiting on one channel's state. Guarded by the channel's mutex.
class WaiterList {
 public:
  void add(std::shared_ptr<Waiter> waiter) {
    // Waits that ended by cancellation stay registered until here or the next wake; dropping them
    // here keeps a long-lived channel that is waited on and cancelled every tick from growing.
    std::erase_if(waiters_, [](const auto& w) { return w->done(); });
    waiters_.push_back(std::move(waiter));
  }

  // Wakes every waiter, async and blocking.
  void wake_all() {
    auto waiters = std::exchange(waiters_, {});
    for (auto& w : waiters) w->complete({});
    blocking_.notify_all();
  }

  std::condition_variable& blocking() { return blocking_; }

 private:
  std::vector<std::shared_ptr<Waiter>> waiters_;
  std::condition_variable blocking_;
};

// Starts an asynchronous wait that completes (with no error) as soon as `ready()` holds, checked
// under `mutex`, or with `operation_aborted` when the wait is cancelled. `keep_alive` is held until
// the initiation has run, so the channel state outlives it.
template <class Token, class KeepAlive, class Ready>
auto async_wait_until(std::shared_ptr<KeepAlive> keep_alive, std::mutex& mutex, WaiterList& list,
                      Ready ready, Token&& token) {
  return boost::asio::async_initiate<Token, void(ErrorCode)>(
      [keep_alive = std::move(keep_alive), &mutex, &list, ready](auto handler) {
        using H = decltype(handler);
        auto waiter = std::make_shared<HandlerWaiter<H>>(std::move(handler));
        std::lock_guard lock(mutex);
        if (ready()) {
          waiter->complete({});
          return;
        }
        waiter->connect_cancellation();
        list.add(waiter);
      },
      token);
}

}  // namespace vantorel::channel_detail
