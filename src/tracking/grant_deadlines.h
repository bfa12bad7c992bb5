#pragma once

// The timing of one connection's grant: when to ask for a new token, when the current one stops
// being valid, and which renewal awaits the node's answer. Every instant is a local monotonic
// instant (when the request that produced the grant started) plus the service's own differences,
// so the local wall clock never enters.

#include <chrono>
#include <optional>

#include "control/grant.h"

namespace vantorel::tracking {

using MonotonicTime = std::chrono::steady_clock::time_point;

// A renewal whose token went out in `Reauth` and whose `ReauthOk` is awaited.
struct PendingReauth {
  control::Grant grant;     // the grant of the lease whose token was sent
  MonotonicTime issued_at;  // start of the reauth-token request attempt that returned it
  MonotonicTime reply_deadline;
};

struct GrantDeadlines {
  std::optional<PendingReauth> pending_reauth;
  MonotonicTime refresh_at;
  MonotonicTime expiry_at;
};

// refresh_at = received_at + max(0, refresh_after - server_time) seconds, expiry_at likewise with
// expires_at; differences saturate instead of overflowing.
GrantDeadlines grant_deadlines(const control::Grant& grant, MonotonicTime received_at);

// `received_at` + max(0, later - earlier) seconds, with saturated and clamped arithmetic.
MonotonicTime after_service_difference(MonotonicTime received_at, std::int64_t later,
                                       std::int64_t earlier);

}  // namespace vantorel::tracking
