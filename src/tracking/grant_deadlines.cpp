#include "tracking/grant_deadlines.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vantorel::tracking {
namespace {

// Far beyond any grant the service hands out (validation bounds them to minutes), and small enough
// that adding it to a steady-clock instant cannot overflow.
constexpr std::int64_t kMaxOffsetSeconds = 1'000'000'000;

std::int64_t saturating_difference(std::int64_t later, std::int64_t earlier) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(later, earlier, &difference)) {
    return later < earlier ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
  }
  return difference;
}

}  // namespace

MonotonicTime after_service_difference(MonotonicTime received_at, std::int64_t later,
                                       std::int64_t earlier) {
  const std::int64_t seconds =
      std::clamp<std::int64_t>(saturating_difference(later, earlier), 0, kMaxOffsetSeconds);
  return received_at + std::chrono::seconds(seconds);
}

GrantDeadlines grant_deadlines(const control::Grant& grant, MonotonicTime received_at) {
  GrantDeadlines deadlines;
  deadlines.refresh_at =
      after_service_difference(received_at, grant.refresh_after, grant.server_time);
  deadlines.expiry_at = after_service_difference(received_at, grant.expires_at, grant.server_time);
  return deadlines;
}

}  // namespace vantorel::tracking
