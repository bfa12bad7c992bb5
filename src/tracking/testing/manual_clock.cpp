/*
 * Keeps a list of pending waits and a time that only moves forward, and completes the waits whose
 * deadline has been reached. Adding a wait, advancing and skipping share one pattern: under the
 * mutex they update the time and take out what is due, then they wake wait_for_waiter() and
 * complete the waiters with the lock released.
 */
#include "tracking/testing/manual_clock.h"

#include <algorithm>

namespace vantorel::tracking::testing_support {

Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::vector<std::shared_ptr<channel_detail::Waiter>> ManualClock::take_due_locked() {
  std::vector<std::shared_ptr<channel_detail::Waiter>> due;
  std::erase_if(waits_, [&](const Wait& w) {
    // Waits that ended otherwise are dropped here but not returned, so they are not completed
    // again.
    if (w.waiter->done()) return true;  // cancelled
    if (w.deadline > now_) return false;
    due.push_back(w.waiter);
    return true;
  });
  return due;
}

void ManualClock::add_wait(Instant deadline, std::string_view purpose,
                           std::shared_ptr<channel_detail::Waiter> waiter) {
  std::vector<std::shared_ptr<channel_detail::Waiter>> due;
  {
    std::lock_guard lock(mutex_);
    // The jump counts for all purposes: skipping a 300 ms delay also completes another wait due
    // after 200 ms.
    if (skipped_.contains(purpose)) now_ = std::max(now_, deadline);
    waits_.push_back({deadline, std::string(purpose), std::move(waiter)});
    due = take_due_locked();
  }
  changed_.notify_all();
  // Done without the lock, because a completion may lead back into this clock and the mutex is not
  // recursive.
  for (auto& w : due) w->complete({});
}

void ManualClock::advance(Duration d) { advance_to(now() + d); }

void ManualClock::advance_to(Instant t) {
  std::vector<std::shared_ptr<channel_detail::Waiter>> due;
  {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, t);
    due = take_due_locked();
  }
  changed_.notify_all();
  for (auto& w : due) w->complete({});
}

bool ManualClock::wait_for_waiter(std::string_view purpose, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return std::any_of(waits_.begin(), waits_.end(), [&](const Wait& w) {
      return w.purpose == purpose && !w.waiter->done() && w.deadline > now_;
    });
  });
}

std::optional<Instant> ManualClock::next_deadline(std::string_view purpose) const {
  std::lock_guard lock(mutex_);
  std::optional<Instant> earliest;
  for (const auto& w : waits_) {
    if (w.purpose != purpose || w.waiter->done()) continue;
    if (!earliest || w.deadline < *earliest) earliest = w.deadline;
  }
  return earliest;
}

void ManualClock::skip_waits_for(std::string_view purpose) {
  std::vector<std::shared_ptr<channel_detail::Waiter>> due;
  {
    std::lock_guard lock(mutex_);
    skipped_.emplace(purpose);
    // A wait of that kind already pending is skipped too.
    for (const auto& w : waits_) {
      // The clock ends at the latest of these deadlines, so all of them fall due together.
      if (w.purpose == purpose && !w.waiter->done()) now_ = std::max(now_, w.deadline);
    }
    due = take_due_locked();
  }
  changed_.notify_all();
  for (auto& w : due) w->complete({});
}

}  // namespace vantorel::tracking::testing_support
