/*
 * Builds the channels that join a tracking round to its console, hands one set of ends to the
 * session coroutine and returns the others in a `RoundHandle`. `spawn_round` picks the tracking
 * runtime's executor and leaves the rest to `spawn_round_on`. The coroutine is detached, so the
 * caller follows and ends it through the handle alone.
 */
#include "tracking/round.h"

#include "base/runtime.h"
#include "tracking/session_task.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

namespace vantorel::tracking {

namespace asio = boost::asio;

RoundHandle spawn_round_on(asio::any_io_executor executor, control::ApiClient api,
                           std::string session_id, protocol::Profile profile,
                           std::optional<protocol::AiRuleList> ai_rules, bool resume,
                           RoundOptions options) {
  // Starts as `nullopt`, which stands for no observation yet.
  auto observations = latest_value_channel<std::optional<EncodedObservation>>(std::nullopt);
  // Room for one request, so a further reset is refused while one waits.
  auto resets = bounded_queue<ResetRequest>(1);
  auto stop = latest_value_channel<bool>(false);
  auto events = unbounded_queue<SessionEvent>();
  auto done = done_queue();

  SessionInputs inputs{std::move(api),
                       std::move(session_id),
                       std::move(profile),
                       std::move(ai_rules),
                       resume,
                       RoundChannels{observations.receiver, std::move(resets.receiver),
                                     stop.receiver, std::move(events.sender)},
                       std::move(done.sender),
                       std::move(options.outcome_reporter)};
  // One strand per round: the session, its socket reader and its timers never run at once.
  asio::co_spawn(asio::make_strand(executor),
                 run_session(std::move(inputs), std::move(options.settings)), asio::detached);
  // The session may already be running on another thread here, so `inputs` must not be used again;
  // the handle takes the opposite ends of the channels.
  return RoundHandle{std::move(observations.sender), std::move(resets.sender),
                     std::move(stop.sender), std::move(done.receiver), std::move(events.receiver)};
}

RoundHandle spawn_round(control::ApiClient api, std::string session_id, protocol::Profile profile,
                        std::optional<protocol::AiRuleList> ai_rules, bool resume,
                        RoundOptions options) {
  return spawn_round_on(tracking_runtime().executor(), std::move(api), std::move(session_id),
                        std::move(profile), std::move(ai_rules), resume, std::move(options));
}

}  // namespace vantorel::tracking
