#pragma once

// The done queue of a background task: capacity 1, unit values. The task puts one value when it
// has finished and then closes the queue; whoever holds the receiving end learns the end by the
// queue closing (also when the task dies without putting the value, since dropping the sender
// closes it too).

#include "base/async_queue.h"

#include <chrono>

namespace vantorel {

struct DoneSignal {};

class DoneSender {
 public:
  explicit DoneSender(QueueSender<DoneSignal> sender) : sender_(std::move(sender)) {}

  // Puts the one unit value (kept for the receiver even when nobody reads it yet), then closes.
  void finish() {
    sender_.try_send(DoneSignal{});
    sender_.close();
  }

 private:
  QueueSender<DoneSignal> sender_;
};

class DoneReceiver {
 public:
  explicit DoneReceiver(QueueReceiver<DoneSignal> receiver) : receiver_(std::move(receiver)) {}

  // The queue has closed: the task is over. Takes the unit value if it is waiting.
  bool is_done() {
    drain();
    return receiver_.is_closed();
  }

  // Blocks until the queue has closed.
  void wait() {
    while (receiver_.receive_blocking()) {
    }
  }

  // As `wait`, giving up after `timeout`; returns whether the queue closed.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto r = receiver_.receive_for(until - std::chrono::steady_clock::now());
      if (r.closed) return true;
      if (!r.item) return false;
    }
  }

  // Waits asynchronously until the queue has closed.
  boost::asio::awaitable<void> async_wait() {
    for (;;) {
      std::optional<DoneSignal> item = co_await receiver_.receive();
      if (!item) co_return;
    }
  }

 private:
  void drain() {
    while (receiver_.try_receive().item) {
    }
  }

  QueueReceiver<DoneSignal> receiver_;
};

struct DoneQueue {
  DoneSender sender;
  DoneReceiver receiver;
};

inline DoneQueue done_queue() {
  auto q = bounded_queue<DoneSignal>(1);
  return {DoneSender(std::move(q.sender)), DoneReceiver(std::move(q.receiver))};
}

}  // namespace vantorel
