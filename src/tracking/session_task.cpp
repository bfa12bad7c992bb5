/*
 * Drives a tracking round as a single coroutine. play() obtains a route, holds a node connection
 * on it and, after a loss, loops through delayed reconnect requests until a new route is accepted,
 * which feeds the next connection. Its result is a RoundEnd whose empty error means a stop rather
 * than a failure. finish() then runs whether play() returned or threw, and relies on the session
 * id and flag that play() left in the shared fields.
 */
#include "tracking/session_task.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <utility>

namespace vantorel::tracking {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

bool retry_after_reconnect_failure(const control::ApiError& error) {
  if (error.kind() != control::ApiError::Kind::rejection) return true;
  const control::Rejection* rejection = error.find_rejection();
  // A rejection that carries no details has no code to judge, so it is retried like a transport
  // error.
  if (rejection == nullptr) return true;
  return rejection->code == 10007 || rejection->code == 10008 || rejection->code == 10010;
}

// After an ordinary loss, attempts 1 and 2 stay with the node and 3 and 4 reroute; after
// "server_drain" even attempt 1 reroutes.
bool reroute_on_attempt(int attempt, const std::string& last_reason) {
  return attempt >= 3 || last_reason == "server_drain";
}

// The session generation decides first: from (2, 5), (3, 1) is newer although its connection
// generation is smaller. An equal pair is not newer, so a route handed out twice is refused.
bool is_newer_route(const control::Grant& current, const control::Grant& next) {
  if (next.sid != current.sid) return false;
  if (next.session_generation != current.session_generation) {
    return next.session_generation > current.session_generation;
  }
  return next.connection_generation > current.connection_generation;
}

namespace {

Fatal fatal_of(const control::ApiError& error) {
  const control::Rejection* rejection = error.find_rejection();
  return Fatal{error.error(),
               rejection ? std::optional<std::int64_t>(rejection->code) : std::nullopt};
}

// The stop signal: a new value on the stop channel, or its sender gone.
bool stop_signalled(const LatestValueReceiver<bool>& watch) { return watch.has_changed(); }

// The round's stop as the end step reads it: set, or the console released the round.
bool stop_reads_true(const LatestValueReceiver<bool>& stop) {
  return stop.current() || stop.is_closed();
}

struct RoundEnd {
  std::optional<Fatal> error;  // none: the player stopped, or the console closed the channels
};

class Session {
 public:
  Session(SessionInputs inputs, NodeSettings settings)
      : settings_(std::move(settings)),
        state_(std::move(inputs.api), std::move(inputs.session_id), std::move(inputs.profile),
               std::move(inputs.ai_rules), std::move(inputs.channels)),
        resume_(inputs.resume),
        done_(std::move(inputs.done)) {
    // An empty function leaves the default reporter of the state in place.
    if (inputs.outcome_reporter) state_.outcome_reporter = std::move(inputs.outcome_reporter);
  }

  asio::awaitable<void> run() {
    RoundEnd end;
    // A handler cannot co_await, so the catch only stores the error and finish() is awaited after
    // it, on both paths.
    try {
      end = co_await play();
    } catch (const std::exception& e) {
      end.error = Fatal{Error(e.what()), std::nullopt};
    }
    co_await finish(std::move(end));
  }

 private:
  asio::awaitable<RoundEnd> play() {
    send_status(state_, "正在建局");
    auto created = co_await state_.api.create_session(state_.session_id, state_.profile,
                                                      state_.ai_rules, resume_);
    // server_session_ is still false here, so finish() does not try to delete a session that was
    // never created.
    if (!created) co_return RoundEnd{fatal_of(created.error())};
    route_ = std::move(created->route);
    // The arrival time is converted to the round's clock, which tests may replace, so that later
    // time arithmetic stays on one clock.
    received_at_ = settings_.timings.clock->from_steady(created->received_at);
    sid_ = route_.grant.sid;
    server_session_ = true;
    attempts_ = 0;
    progress_ = state_.journal.acked_seq();

    for (;;) {
      // Connection.
      if (auto valid = route_.grant.validate(state_.profile, state_.ai_rules); !valid) {
        co_return RoundEnd{Fatal{std::move(valid.error()), std::nullopt}};
      }
      state_.set_ai_availability(route_.grant.ai_advice_enabled);
      if (route_.restore_required && !state_.journal.has_capsule()) {
        co_return RoundEnd{
            Fatal{Error("服务要求恢复上次对局，但本机缺少该局的检查点"), std::nullopt}};
      }
      if (state_.stop.current()) co_return RoundEnd{};
      // A fresh copy of the original receiver: a stop set at any earlier time shows at once.
      LatestValueReceiver<bool> watch = state_.stop;
      if (stop_signalled(watch)) co_return RoundEnd{};
      auto raced = co_await (run_connection(received_at_, state_, route_, settings_) ||
                             watch.async_changed(asio::use_awaitable));
      // A stop that arrives just as the connection ends wins over the connection's result, so its
      // error is neither reported nor retried.
      if (raced.index() == 1 || stop_signalled(watch)) co_return RoundEnd{};
      ConnectionResult result = std::get<0>(std::move(raced));
      if (result) co_return RoundEnd{};
      if (auto* f = std::get_if<Fatal>(&result.error())) co_return RoundEnd{std::move(*f)};
      last_reason_ = std::get<Lost>(result.error()).reason;
      // Only new acknowledgements restore the full number of attempts. With progress_ at 10, a
      // connection that reaches 12 resets the count; one that connects and drops at 10 keeps it,
      // so such a node cannot keep the round reconnecting forever.
      if (state_.journal.acked_seq() > progress_) {
        attempts_ = 0;
        progress_ = state_.journal.acked_seq();
      }
      // A phase still at startup is left alone, so a round that ends before its first report is
      // reported as "startup", not "recovery".
      if (state_.outcome_phase == OutcomePhase::reported) {
        state_.outcome_phase = OutcomePhase::recovery;
      }
      send_status(state_, "连接中断，正在恢复本局");

      // Reconnect, until a route is accepted.
      for (;;) {
        ++attempts_;
        // The count is raised before this test, so attempts 1 to 4 each get a delay and a request,
        // and the fifth ends the round without either.
        if (attempts_ > kMaxReconnectAttempts) {
          co_return RoundEnd{Fatal{Error("记牌服务重连失败，请重新开始"), std::nullopt}};
        }
        {
          LatestValueReceiver<bool> delay_watch = state_.stop;
          RoundTimer delay(co_await asio::this_coro::executor, settings_.timings.clock,
                           wait_purpose::reconnect);
          delay.expires_after(reconnect_delay(settings_.timings, attempts_));
          if (stop_signalled(delay_watch)) co_return RoundEnd{};
          auto waited = co_await (delay.async_wait(asio::use_awaitable) ||
                                  delay_watch.async_changed(asio::use_awaitable));
          if (waited.index() == 1) co_return RoundEnd{};
        }
        control::ApiResult<control::TimedRoute> next =
            std::unexpected(control::ApiError::other(Error("")));  // replaced below
        // Without a checkpoint in the journal there is nothing to resume from, so a new session is
        // requested, with the replace flag set whatever resume_ says.
        const bool same_session = state_.journal.has_capsule();
        if (same_session) {
          std::optional<std::string> reason;
          if (reroute_on_attempt(attempts_, last_reason_)) reason = last_reason_;
          next = co_await state_.api.connect_token(state_.session_id, route_.grant, reason);
        } else {
          next = co_await state_.api.create_session(state_.session_id, state_.profile,
                                                    state_.ai_rules, true);
        }
        if (!next) {
          // The retry goes back through the count and the delay, so failed requests use up
          // attempts too.
          if (retry_after_reconnect_failure(next.error())) continue;
          co_return RoundEnd{fatal_of(next.error())};
        }
        if (same_session) {
          if (!is_newer_route(route_.grant, next->route.grant)) {
            co_return RoundEnd{Fatal{Error("服务端恢复会话不匹配"), std::nullopt}};
          }
        } else {
          // A new session may bring another sid; finish() must delete this one, not the first.
          sid_ = next->route.grant.sid;
        }
        // Replaced only after the comparison above, which needs the old grant. attempts_ keeps its
        // value until the node acknowledges something new.
        route_ = std::move(next->route);
        received_at_ = settings_.timings.clock->from_steady(next->received_at);
        break;
      }
    }
  }

  asio::awaitable<void> finish(RoundEnd end) {
    if (server_session_) {
      // delete_tracker_session already puts "结束服务端会话失败" in front of its failure.
      auto deleted = co_await state_.api.delete_tracker_session(state_.session_id, sid_);
      // An earlier error is kept; a failed deletion becomes the round's error only when there was
      // none.
      if (!deleted && !end.error) end.error = fatal_of(deleted.error());
    }
    // Read after the deletion: if the player stopped and the deletion failed, the outcome is
    // "cancelled" while Ended still carries the deletion error.
    const bool cancelled = !end.error || stop_reads_true(state_.stop);
    if (state_.outcome_phase == OutcomePhase::startup ||
        state_.outcome_phase == OutcomePhase::recovery) {
      const char* phase = state_.outcome_phase == OutcomePhase::startup ? "startup" : "recovery";
      state_.report_outcome(phase, cancelled ? "cancelled" : "failed");
      state_.outcome_phase = OutcomePhase::reported;
    }
    SessionEvent::Ended ended;
    if (end.error) {
      ended.code = end.error->code;
      ended.message = end.error->error.full_text();
    } else {
      ended.message = "记牌已停止";
    }
    state_.send(SessionEvent{std::move(ended)});
    // Comes after the Ended event is sent, so whoever waits for done finds that event already
    // sent.
    done_.finish();
  }

  NodeSettings settings_;
  TrackerState state_;
  bool resume_;
  DoneSender done_;
  control::Route route_;
  Instant received_at_{};
  std::string sid_;
  bool server_session_ = false;
  int attempts_ = 0;
  // Acknowledged sequence number at the last reset of attempts_.
  std::uint64_t progress_ = 0;
  std::string last_reason_;
};

}  // namespace

// Parameters are taken by value because the coroutine may start after the caller's arguments are
// gone.
asio::awaitable<void> run_session(SessionInputs inputs, NodeSettings settings) {
  // The task owns its state for its whole life; the state (and with it the event queue's sender)
  // is released when the task's frame goes.
  auto session = std::make_unique<Session>(std::move(inputs), std::move(settings));
  co_await session->run();
}

}  // namespace vantorel::tracking
