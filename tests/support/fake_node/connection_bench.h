#pragma once

// One round's state with live channels and a route from the fake API, for tests that run single
// node connections (and their loop) against the fake nodes.

#include "support/fake_node/tracking_world.h"
#include "tracking/node_connection.h"
#include "tracking/tracker_state.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace vantorel::fake_node {

inline std::string describe(const tracking::ConnectionResult& r) {
  if (r) return "ok";
  if (auto* l = std::get_if<tracking::Lost>(&r.error())) return "lost:" + l->reason;
  return "fatal:" + std::get<tracking::Fatal>(r.error()).error.full_text();
}

inline std::size_t count(const std::vector<LogEntry>& log, LogEntry::Kind kind) {
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const LogEntry& e) { return e.kind == kind; }));
}

// One round's state and a route from the fake API, for running single connections.
class ConnectionBench {
 public:
  explicit ConnectionBench(int nodes = 1) : world(nodes) {
    auto observations =
        latest_value_channel<std::optional<tracking::EncodedObservation>>(std::nullopt);
    auto resets = bounded_queue<tracking::ResetRequest>(1);
    auto stop = latest_value_channel<bool>(false);
    auto events_queue = unbounded_queue<tracking::SessionEvent>();
    observe = std::make_unique<LatestValueSender<std::optional<tracking::EncodedObservation>>>(
        std::move(observations.sender));
    reset = std::make_unique<QueueSender<tracking::ResetRequest>>(std::move(resets.sender));
    stop_sender = std::make_unique<LatestValueSender<bool>>(std::move(stop.sender));
    events =
        std::make_unique<QueueReceiver<tracking::SessionEvent>>(std::move(events_queue.receiver));
    state = std::make_unique<tracking::TrackerState>(
        world.client(), world.login, world.profile, world.rules,
        tracking::RoundChannels{std::move(observations.receiver), std::move(resets.receiver),
                                std::move(stop.receiver), std::move(events_queue.sender)});
    state->outcome_reporter = [this](std::string phase, std::string outcome) {
      std::lock_guard lock(mutex);
      outcomes.emplace_back(std::move(phase), std::move(outcome));
    };
    new_route();
  }

  void new_route() {
    auto created =
        world.run(state->api.create_session(world.login, world.profile, world.rules, false));
    if (!created) throw std::runtime_error(created.error().full_text());
    route = created->route;
    received_at = world.round_instant(created->received_at);
  }

  std::future<tracking::ConnectionResult> start() {
    auto settings = std::make_shared<tracking::NodeSettings>(world.settings());
    return boost::asio::co_spawn(
        world.executor(),
        [this, settings]() -> boost::asio::awaitable<tracking::ConnectionResult> {
          co_return co_await tracking::run_connection(received_at, *state, route, *settings);
        },
        boost::asio::use_future);
  }
  tracking::ConnectionResult connect() { return start().get(); }

  // Every event sent since the last call, in order.
  std::vector<tracking::SessionEvent> take_events() {
    std::vector<tracking::SessionEvent> out = std::exchange(seen_, {});
    for (;;) {
      auto r = events->try_receive();
      if (!r.item) break;
      out.push_back(std::move(*r.item));
    }
    return out;
  }

  // Waits until the client has applied an acknowledgement of `seq` (its snapshot event came).
  bool wait_acked(std::uint64_t seq) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      for (const auto& e : seen_) {
        const auto* s = std::get_if<tracking::SessionEvent::Snapshot>(&e.value);
        if (s != nullptr && s->ack_seq >= seq) return true;
      }
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      auto r = events->receive_for(left);
      if (r.item) seen_.push_back(std::move(*r.item));
      if (r.closed) return false;
    }
  }

  bool wait_log(const std::function<bool(const std::vector<LogEntry>&)>& pred) {
    return world.cluster.wait_for(pred, std::chrono::milliseconds(10'000));
  }

  // Waits until the connection loop waits for its next turn (it has handled everything it had),
  // so that moving the clock now decides what the loop sees next.
  bool wait_turn() { return world.clock->wait_for_waiter(tracking::wait_purpose::tick); }

  // Whether the connection started by `start` is still running.
  static bool running(std::future<tracking::ConnectionResult>& f) {
    return f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }

  TrackingWorld world;
  std::unique_ptr<LatestValueSender<std::optional<tracking::EncodedObservation>>> observe;
  std::unique_ptr<QueueSender<tracking::ResetRequest>> reset;
  std::unique_ptr<LatestValueSender<bool>> stop_sender;
  std::unique_ptr<QueueReceiver<tracking::SessionEvent>> events;
  std::unique_ptr<tracking::TrackerState> state;
  control::Route route;
  tracking::Instant received_at;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> outcomes;

 private:
  std::vector<tracking::SessionEvent> seen_;  // taken off the queue by the waits, not yet returned
};

}  // namespace vantorel::fake_node
