/*
 * Drives a node connection from the accepted `Ready` to its end, as one coroutine that handles one
 * event per turn. Two pure functions hold the rules: which sources may take part in a turn, and
 * what a due tick must do. The loop asks them with values from the journal and its own deadlines,
 * then receives, renews the token, sends a keepalive or sends a sequenced message. Sequenced
 * messages are appended to the journal before they are sent, so one whose send fails is still held
 * there. A closed reset or observation channel ends the loop with success; other ends are lost or
 * fatal.
 */
#include "tracking/connection_loop.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace vantorel::tracking {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

TurnSources turn_sources(const RecoveryJournal& journal, bool reauth_pending) {
  // The two numbers differ exactly while a message is unacknowledged: sent 3 and acknowledged 2
  // means number 3 is in flight.
  const bool in_flight = journal.sent_seq() != journal.acked_seq();
  TurnSources s;
  s.observation = !in_flight && !reauth_pending && journal.has_room();
  s.reset = s.observation && journal.acked_seq() != 0;
  return s;
}

TickAction decide_tick(const TickInputs& in) {
  // Expiry comes first because no other action helps once the token has run out. The overdue
  // checks precede the sends, so a connection already given up gets no further message.
  if (reached(in.now, in.expiry_at)) return TickAction::expired;
  if (in.in_flight && reached(in.now, in.ack_deadline)) return TickAction::ack_overdue;
  // A waiting renewal hides `refresh_at`, which stays in the past until the answer is applied;
  // otherwise each tick would ask for another token. Keepalives still go out meanwhile.
  if (in.reauth_reply_deadline) {
    if (reached(in.now, *in.reauth_reply_deadline)) return TickAction::reauth_overdue;
  } else if (reached(in.now, in.refresh_at)) {
    return TickAction::reauthorise;
  }
  if (keepalive_due(in.last_send, in.now, in.keepalive_after)) return TickAction::keepalive;
  return TickAction::none;
}

namespace {

// An end that is not `Lost` holds an `Error`, which becomes fatal without a rejection code.
ConnectionFailure from_end(ConnectionEnd end) {
  if (auto* l = std::get_if<Lost>(&end)) return *l;
  return Fatal{std::get<Error>(std::move(end)), std::nullopt};
}

// Renews the token: a lease from the account API, checked, sent as `Reauth`.
asio::awaitable<ConnectionResult> reauthorise(TrackerState& state, const control::Route& route,
                                              NodeLink& link, GrantDeadlines& deadlines,
                                              const Timings& timings) {
  const control::Grant& current = route.grant;
  auto leased = co_await state.api.reauth_token(state.session_id, current.sid);
  if (!leased) {
    const control::ApiError& error = leased.error();
    const control::Rejection* rejection = error.find_rejection();
    // Only a rejection that rules out a retry is fatal and keeps its code. Other failures of the
    // request count as a lost connection.
    if (error.kind() == control::ApiError::Kind::rejection && rejection != nullptr &&
        !rejection->retry) {
      co_return fatal(error.error(), rejection->code);
    }
    co_return lost(kConnectFailed);
  }
  const control::Grant& grant = leased->lease.grant;
  if (auto valid = grant.validate(state.profile, state.ai_rules); !valid) {
    co_return fatal(std::move(valid.error()));
  }
  // The new token must belong to this very connection: same session, both generations and server.
  // A grant can pass validation on its own and still differ here.
  if (grant.sid != current.sid || grant.session_generation != current.session_generation ||
      grant.connection_generation != current.connection_generation ||
      grant.server_id != current.server_id || leased->lease.token.empty()) {
    co_return fatal(Error("续期会话不匹配"));
  }
  // Named first: GCC 12 mishandles a temporary argument of a coroutine inside co_await.
  ClientMessage reauth = Reauth{leased->lease.token};
  auto sent = co_await send_client_message(link.socket(), std::move(reauth), std::nullopt, timings);
  if (!sent) co_return lost(kConnectFailed);
  // Recorded only after the send succeeded. From here sequenced sends are held back and the tick
  // watches the reply deadline; the current expiry and refresh times are left as they are.
  deadlines.pending_reauth = PendingReauth{grant, timings.clock->from_steady(leased->issued_at),
                                           timings.now() + timings.reauth_reply_limit};
  co_return ConnectionResult{};
}

}  // namespace

asio::awaitable<ConnectionResult> run_connection_loop(TrackerState& state,
                                                      const control::Route& route, NodeLink& link,
                                                      LoopStart start,
                                                      const NodeSettings& settings) {
  const Timings& timings = settings.timings;
  RecoveryJournal& journal = state.journal;
  GrantDeadlines deadlines = std::move(start.deadlines);
  Instant ack_deadline = start.ack_deadline;
  Instant last_send = start.last_send;
  Instant tick_due = timings.now();  // the first tick is due at once
  // The sequence number and send time of the observation whose round trip is being measured.
  std::optional<std::pair<std::uint64_t, Instant>> timed_observation;
  std::optional<LatencyReport> pending_report;
  RoundTimer tick_timer(co_await asio::this_coro::executor, timings.clock, wait_purpose::tick);
  auto& incoming = link.incoming();

  for (;;) {
    const bool in_flight = journal.sent_seq() != journal.acked_seq();
    const TurnSources sources = turn_sources(journal, deadlines.pending_reauth.has_value());
    // Tests just the sources this turn may handle. A held source left in here would skip the wait
    // without being handled, and the loop would spin.
    const auto anything_ready = [&] {
      return incoming.is_ready() || timings.now() >= tick_due ||
             (sources.reset && state.resets.is_ready()) ||
             (sources.observation && state.observations.has_changed());
    };

    if (!anything_ready()) {
      // The first wait to finish cancels the others. Its result is ignored, since readiness is
      // looked at again below and items are taken only there.
      tick_timer.expires_at(tick_due);
      if (sources.reset) {
        co_await (incoming.async_wait_ready(asio::use_awaitable) ||
                  tick_timer.async_wait(asio::use_awaitable) ||
                  state.resets.async_wait_ready(asio::use_awaitable) ||
                  state.observations.async_changed(asio::use_awaitable));
      } else if (sources.observation) {
        co_await (incoming.async_wait_ready(asio::use_awaitable) ||
                  tick_timer.async_wait(asio::use_awaitable) ||
                  state.observations.async_changed(asio::use_awaitable));
      } else {
        co_await (incoming.async_wait_ready(asio::use_awaitable) ||
                  tick_timer.async_wait(asio::use_awaitable));
      }
    }

    // Looked at in the fixed order; the first that is ready is handled, the others keep theirs.
    if (incoming.is_ready()) {
      auto taken = incoming.try_receive();
      if (!taken.item) co_return lost(kConnectFailed);
      const Instant arrived = taken.item->arrived;
      auto message = server_message_from(*taken.item);
      if (!message) co_return std::unexpected(std::move(message.error()));
      // Read before the message is moved into `apply_server_message`.
      const bool is_ack = std::holds_alternative<Ack>(*message);
      auto applied = apply_server_message(state, std::move(*message), route.grant, deadlines);
      if (!applied) co_return std::unexpected(from_end(std::move(applied.error())));
      if (is_ack) {
        // Any acknowledgement uses up the measurement, but a report is made only if it covers the
        // timed observation. The frame's own arrival time is used, so delay inside the loop does
        // not count.
        auto timed = std::exchange(timed_observation, std::nullopt);
        if (timed && journal.acked_seq() == timed->first) {
          if (auto ms = rtt_report_ms(timed->second, arrived, timings.rtt_report_limit)) {
            pending_report = LatencyReport{timed->first, *ms};
          }
        }
      }
      // An acknowledgement or renewal answer can change which sources take part, so they are
      // worked out afresh.
      continue;
    }

    const Instant now = timings.now();
    if (now >= tick_due) {
      tick_due = next_tick(tick_due, now, timings.tick);
      TickInputs in{now,       deadlines.expiry_at,    deadlines.refresh_at,
                    in_flight, ack_deadline,           std::nullopt,
                    last_send, timings.keepalive_after};
      if (deadlines.pending_reauth)
        in.reauth_reply_deadline = deadlines.pending_reauth->reply_deadline;
      switch (decide_tick(in)) {
        case TickAction::expired:
        case TickAction::ack_overdue:
        case TickAction::reauth_overdue:
          co_return lost(kConnectFailed);
        case TickAction::reauthorise: {
          auto renewed = co_await reauthorise(state, route, link, deadlines, timings);
          if (!renewed) co_return renewed;
          // Counted from the tick's start, so the time spent on the renewal is part of the next
          // keepalive interval.
          last_send = now;
          break;
        }
        case TickAction::keepalive: {
          ClientMessage keepalive = Keepalive{};
          auto sent = co_await send_client_message(link.socket(), std::move(keepalive),
                                                   std::nullopt, timings);
          if (!sent) co_return lost(kConnectFailed);
          last_send = now;
          break;
        }
        case TickAction::none:
          break;
      }
      continue;
    }

    if (sources.reset && state.resets.is_ready()) {
      auto item = state.resets.try_receive();
      if (item.closed) co_return ConnectionResult{};
      if (!item.item) continue;
      auto appended = journal.append(SequencedNewRound{});
      if (!appended) co_return fatal(std::move(appended.error()));
      // A reset breaks the chain of round trips: neither a running measurement nor a finished
      // report is carried past it.
      timed_observation.reset();
      pending_report.reset();
      auto sent =
          co_await send_client_message(link.socket(), std::move(*appended), std::nullopt, timings);
      if (!sent) co_return lost(kConnectFailed);
      state.reset_pending = journal.sent_seq();
      state.set_advice_ref(std::nullopt);
      last_send = timings.now();
      // The allowance starts once the send has completed, not when the message was appended.
      ack_deadline = last_send + timings.ack_limit;
      continue;
    }

    if (sources.observation && state.observations.has_changed()) {
      if (state.observations.is_closed()) co_return ConnectionResult{};
      auto value = state.observations.borrow_and_update();
      if (!value) continue;  // an empty value sends nothing
      auto appended = journal.append(SequencedObservation{std::move(*value)});
      if (!appended) co_return fatal(std::move(appended.error()));
      // Timed before the send, so the round trip includes writing the frame.
      timed_observation.emplace(journal.sent_seq(), timings.now());
      // Taken out as it is handed over, so a report rides on one observation at most.
      auto report = std::exchange(pending_report, std::nullopt);
      auto sent =
          co_await send_client_message(link.socket(), std::move(*appended), report, timings);
      if (!sent) co_return lost(kConnectFailed);
      last_send = timings.now();
      ack_deadline = last_send + timings.ack_limit;
      continue;
    }
  }
}

}  // namespace vantorel::tracking
