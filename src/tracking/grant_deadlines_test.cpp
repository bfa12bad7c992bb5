/*
 * Runs a table of service times through `grant_deadlines` and checks both deadlines as offsets
 * from one fixed local start. The rows cover ordinary, past and overflowing differences.
 */
#include "tracking/grant_deadlines.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantorel::tracking {
namespace {

using namespace std::chrono_literals;

TEST(GrantDeadlines, CountFromTheRequestStartWithTheServiceDifferences) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t server_time, refresh_after, expires_at;
    std::chrono::seconds refresh, expiry;
  };
  // The last row mixes two outcomes: refresh lies 1'000'000'001'000 seconds ahead and is clamped,
  // while expiry is 0 - (-1'000) = 1'000 and passes through unchanged.
  const Case cases[] = {
      {1'700'000'000, 1'700'000'240, 1'700'000'600, 240s, 600s},
      {1'700'000'000, 1'699'999'000, 1'700'000'000, 0s, 0s},  // past refresh, expiring now
      {0, -5, 5, 0s, 5s},
      {kMax, kMin, kMin, 0s, 0s},                          // difference below i64
      {kMin, kMax, kMax, 1'000'000'000s, 1'000'000'000s},  // difference above: clamped
      {-1'000, 1'000'000'000'000, 0, 1'000'000'000s, 1'000s},
  };
  // A nonzero start makes a result that ignored `received_at` fail the comparisons below.
  const MonotonicTime received_at = MonotonicTime{} + 12'345s;
  for (const auto& c : cases) {
    control::Grant grant;
    grant.server_time = c.server_time;
    grant.refresh_after = c.refresh_after;
    grant.expires_at = c.expires_at;
    const GrantDeadlines deadlines = grant_deadlines(grant, received_at);
    EXPECT_FALSE(deadlines.pending_reauth.has_value());
    EXPECT_EQ(deadlines.refresh_at, received_at + c.refresh) << c.server_time;
    EXPECT_EQ(deadlines.expiry_at, received_at + c.expiry) << c.server_time;
  }
}

}  // namespace
}  // namespace vantorel::tracking
