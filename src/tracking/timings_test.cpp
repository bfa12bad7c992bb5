/*
 * Pins the timing rules at their edges: exactly on a limit, just beside it, and with time running
 * backwards. The instants are built from one fixed base, so no test sleeps or depends on the real
 * clock. The last test also fixes the default limits, so changing a default means changing it here
 * as well.
 */
#include "tracking/timings.h"

#include <gtest/gtest.h>

namespace vantorel::tracking {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A base well after the clock's epoch, so that cases before it are still ordinary instants.
const Instant kT0 = Instant() + seconds(1000);

TEST(TimingsTest, RttReportBoundaries) {
  struct Case {
    Duration elapsed;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {milliseconds(35'000), 35'000u},                         // exactly the limit still counts
      {milliseconds(35'000) + microseconds(1), std::nullopt},  // a hair over does not
      {milliseconds(35'001), std::nullopt},
      {microseconds(300), 1u},                    // under a millisecond reads 1
      {milliseconds(1) + microseconds(999), 1u},  // whole milliseconds, rounded down
      {milliseconds(0), std::nullopt},            // not after the send
      {-milliseconds(5), std::nullopt},           // arrival before the send
  };
  // The limit is tested before rounding: one microsecond over 35 s is refused, although it would
  // round down to 35,000 ms.
  for (const auto& c : cases) {
    EXPECT_EQ(rtt_report_ms(kT0, kT0 + c.elapsed, milliseconds(35'000)), c.expected)
        << std::chrono::duration_cast<microseconds>(c.elapsed).count() << " us";
  }
}

// An instant before the last send counts as 0 whole seconds, so the -3 s case is not due.
TEST(TimingsTest, KeepaliveCountsWholeSeconds) {
  struct Case {
    Duration since_send;
    bool due;
  } cases[] = {
      {seconds(45), true},  {seconds(44) + milliseconds(999), false},
      {seconds(46), true},  {seconds(0), false},
      {-seconds(3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keepalive_due(kT0, kT0 + c.since_send, seconds(45)), c.due)
        << std::chrono::duration_cast<milliseconds>(c.since_send).count() << " ms";
  }
  // A shrunk keepalive (not whole seconds) compares exactly.
  EXPECT_FALSE(keepalive_due(kT0, kT0 + milliseconds(899), milliseconds(900)));
  // Rounded to whole seconds, 900 ms would count as 0; the exact comparison makes it due on the
  // instant.
  EXPECT_TRUE(keepalive_due(kT0, kT0 + milliseconds(900), milliseconds(900)));
}

TEST(TimingsTest, DeadlinesAreReachedAtTheInstant) {
  EXPECT_FALSE(reached(kT0 - microseconds(1), kT0));
  EXPECT_TRUE(reached(kT0, kT0));
  EXPECT_TRUE(reached(kT0 + seconds(1), kT0));
}

TEST(TimingsTest, ReconnectDelaysGrowByTheStep) {
  const Timings t;
  EXPECT_EQ(reconnect_delay(t, 1), milliseconds(300));
  EXPECT_EQ(reconnect_delay(t, 2), milliseconds(600));
  EXPECT_EQ(reconnect_delay(t, 3), milliseconds(900));
  EXPECT_EQ(reconnect_delay(t, 4), milliseconds(1200));
}

// At 1050 ms five periods of 200 have passed, so the sixth, 1200, is next. A tick landing exactly
// on 200 moves on to 400, never returning the current instant.
TEST(TimingsTest, MissedTicksAreSkipped) {
  const auto p = milliseconds(200);
  EXPECT_EQ(next_tick(kT0, kT0, p), kT0 + p);
  EXPECT_EQ(next_tick(kT0, kT0 + milliseconds(50), p), kT0 + p);
  EXPECT_EQ(next_tick(kT0, kT0 + milliseconds(200), p), kT0 + milliseconds(400));
  EXPECT_EQ(next_tick(kT0, kT0 + milliseconds(1050), p), kT0 + milliseconds(1200));
  EXPECT_EQ(next_tick(kT0 + p, kT0, p), kT0 + p);  // not yet due: stays
}

TEST(TimingsTest, DefaultsAndScaling) {
  const Timings t;
  EXPECT_EQ(t.connect_limit, seconds(8));
  EXPECT_EQ(t.send_limit, seconds(5));
  EXPECT_EQ(t.ready_limit, seconds(8));
  EXPECT_EQ(t.tick, milliseconds(200));
  EXPECT_EQ(t.first_ack_limit, seconds(60));
  EXPECT_EQ(t.ack_limit, seconds(35));
  EXPECT_EQ(t.keepalive_after, seconds(45));
  EXPECT_EQ(t.reauth_reply_limit, seconds(5));
  // Dividing by 50 turns 35 s into 700 ms, 200 ms into 4 ms and 300 ms into 6 ms.
  const Timings s = t.scaled_down(50);
  EXPECT_EQ(s.ack_limit, milliseconds(700));
  EXPECT_EQ(s.tick, milliseconds(4));
  EXPECT_EQ(s.reconnect_step, milliseconds(6));
}

}  // namespace
}  // namespace vantorel::tracking
