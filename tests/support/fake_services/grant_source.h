#pragma once

// The grant a service that serves every game mints for a session request: the profile named by
// the request's game and variant (a registry profile, or a custom one whose variant spells its
// rules, "v1_<players>_<hand>_<bottom>_<15 digits>"), the AI rules it asks for, and AI advice
// granted when asked for and `ai_allowed`. Nothing for a game no profile matches.

#include <optional>

#include "base/json_value.h"
#include "support/fake_api/fake_tracker.h"

namespace vantorel::fake_services {

std::optional<testing::FakeTracker::GrantDefaults> grant_for_request(const json::Value& body,
                                                                     bool ai_allowed);

}  // namespace vantorel::fake_services
