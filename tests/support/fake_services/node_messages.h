#pragma once

// The node messages the standalone fake builds from its settings: the game snapshot of a
// checkpoint and the AI advice that follows a decision reference.

#include <array>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json_value.h"
#include "support/fake_services/service_config.h"
#include "vantorel/tracker/v1/client.pb.h"
#include "vantorel/tracker/v1/server.pb.h"

namespace vantorel::fake_services {

namespace pb = ::vantorel::tracker::v1;

using KindCounts = std::array<std::uint32_t, 15>;

// The card counts of the Hello's runtime profile; four of each rank and one of each joker when
// the profile gives no 15 counts.
KindCounts deck_of(const pb::Hello& hello);

// The snapshot as the setting says: `seen` is the histogram of the latest observation (none
// after a new round).
pb::GameSnapshot build_snapshot(const SnapshotConfig& config, const KindCounts& deck,
                                const std::optional<KindCounts>& seen);

KindCounts remaining_of(const pb::GameSnapshot& snapshot);

// The operation (1 bid, 2 play) an advice setting is for.
Result<std::uint32_t> advice_operation(const json::Value& advice);

// The advice update for a decision: candidates (status 1) or an unavailable reason (status 2).
Result<pb::AiRecommendationUpdate> build_advice(const json::Value& advice,
                                                std::uint64_t session_generation,
                                                std::uint64_t revision,
                                                const std::string& decision_key);

// A 32-byte decision key, different for every session and revision.
std::string decision_key(const std::string& sid, std::uint64_t revision);

}  // namespace vantorel::fake_services
