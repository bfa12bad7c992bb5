#pragma once

// Everything a tracking round meets in a test: the fake account API, a cluster of fake nodes it
// knows about, a registry profile with grants minted to match it, an account client, and the clock
// the round runs on. By default that clock moves only when the test moves it (`world.clock`), with
// the protocol's own durations: a test passes each deadline exactly when it means to, and the
// nodes log on the same clock. Benchmarks ask for the steady clock.
//
//   fake_node::TrackingWorld world;                      // two nodes, "node-1" and "node-2"
//   auto round = tracking::spawn_round_on(world.executor(), world.client(), world.login,
//                                         world.profile, world.rules, false, world.options());
//   world.clock->skip_waits_for(tracking::wait_purpose::reconnect);

#include "base/runtime.h"
#include "control/api_client.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "support/fake_api/fake_api.h"
#include "support/fake_node/fake_node.h"
#include "tracking/node_connection.h"
#include "tracking/round.h"
#include "tracking/testing/manual_clock.h"
#include "tracking/timings.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::fake_node {

enum class WorldClock {
  manual,  // a clock the test moves (`TrackingWorld::clock`)
  steady,  // real time, for benchmarks
};

class TrackingWorld {
 public:
  explicit TrackingWorld(int node_count = 2, WorldClock kind = WorldClock::manual)
      : cluster(api.tracker()) {
    if (kind == WorldClock::manual) {
      clock = std::make_shared<tracking::testing_support::ManualClock>();
      cluster.set_clock([c = clock] { return c->now(); });
    }
    const auto& registry = protocol::registry();
    if (registry.profiles.empty()) throw std::runtime_error("registry without profiles");
    profile = registry.profiles.front();
    testing::FakeTracker::GrantDefaults grant;
    grant.protocol_version = registry.protocol.version;
    grant.observation_encoding_version = registry.protocol.observation_encoding_version;
    grant.client_profile_id = profile.identity;
    grant.runtime_profile_identity = profile.identity;
    grant.runtime_profile_release_identity = registry.release.identity;
    grant.runtime_profile_digest = profile.expected_runtime_digest;
    grant.ai_profile_digest = protocol::ai_profile_digest(registry, rules, profile);
    grant.ai_advice_enabled = false;
    set_grant(grant);
    for (int i = 1; i <= node_count; ++i) {
      nodes.push_back(&cluster.add_node("node-" + std::to_string(i)));
    }
  }

  void set_grant(testing::FakeTracker::GrantDefaults grant) {
    grant_ = grant;
    api.tracker().set_grant_defaults(std::move(grant));
  }
  const testing::FakeTracker::GrantDefaults& grant() const { return grant_; }

  control::ApiClient client() const {
    auto settings = api.client_settings(std::chrono::milliseconds(5000));
    settings.retry_gap = std::chrono::milliseconds(10);
    settings.outcome_deadline = std::chrono::milliseconds(2000);
    auto made = control::ApiClient::create(std::move(settings));
    if (!made) throw std::runtime_error(made.error().full_text());
    return std::move(*made);
  }

  // The round's settings: `timings` on the world's clock.
  tracking::NodeSettings settings() const {
    tracking::Timings t = timings;
    if (clock) t.clock = clock;
    return tracking::NodeSettings{std::move(t), {}};
  }
  // An instant the account client stamped, on the round's clock.
  tracking::Instant round_instant(std::chrono::steady_clock::time_point steady) const {
    return clock ? clock->from_steady(steady) : steady;
  }
  tracking::RoundOptions options() const { return tracking::RoundOptions{settings(), {}}; }

  // A strand of the tracking runtime, as a round runs on.
  boost::asio::any_io_executor executor() const {
    return boost::asio::make_strand(tracking_runtime().executor());
  }

  // Runs a coroutine to its end on a fresh strand of the tracking runtime.
  template <class T>
  T run(boost::asio::awaitable<T> task) const {
    return boost::asio::co_spawn(executor(), std::move(task), boost::asio::use_future).get();
  }

  testing::FakeApi api;
  NodeCluster cluster;
  std::vector<FakeNode*> nodes;
  protocol::Profile profile;
  std::optional<protocol::AiRuleList> rules;
  // The round's durations (the protocol's own), measured on `clock` when there is one.
  tracking::Timings timings;
  std::shared_ptr<tracking::testing_support::ManualClock> clock;
  std::string login = "login-session-1";

 private:
  testing::FakeTracker::GrantDefaults grant_;
};

}  // namespace vantorel::fake_node
