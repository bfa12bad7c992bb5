/*
 * Checks the two easing curves at known points, at and beyond their ends, and then for a steady
 * rise across the whole range.
 */
#include "widgets/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorel::widgets {
namespace {

TEST(Easing, KnownValuesAndEnds) {
  struct Case {
    const char* name;
    Easing easing;
    float x;
    float expected;
    float tolerance;
  };
  // The ends have tolerance 0 because inputs outside the open interval return the constants 0 and
  // 1 without running the bisection. Inner points are approximations and need some slack.
  const Case cases[] = {
      {"standard middle", ease_standard, 0.5f, 0.5f, 1e-5f},
      {"standard quarter", ease_standard, 0.25f, 0.15730f, 1e-4f},
      {"emphasized middle", ease_emphasized, 0.5f, 0.87783f, 1e-4f},
      {"standard at 0", ease_standard, 0, 0, 0},
      {"standard at 1", ease_standard, 1, 1, 0},
      {"emphasized at 0", ease_emphasized, 0, 0, 0},
      {"emphasized at 1", ease_emphasized, 1, 1, 0},
      {"standard below", ease_standard, -0.5f, 0, 0},
      {"standard above", ease_standard, 2, 1, 0},
      {"emphasized below", ease_emphasized, -1e-6f, 0, 0},
      {"emphasized above", ease_emphasized, 1.0001f, 1, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.easing(c.x), c.expected, c.tolerance) << c.name;
}

TEST(Easing, RisesMonotonicallyInsideTheUnitRange) {
  for (Easing easing : {ease_standard, ease_emphasized}) {
    float previous = 0;
    for (int i = 0; i <= 1000; ++i) {
      float y = easing(i / 1000.f);
      // Equal neighbours are allowed, as close inputs may round to the same float.
      EXPECT_GE(y, previous) << "at " << i / 1000.f;
      EXPECT_LE(y, 1);
      previous = y;
    }
  }
  // Not a number stays inside the range rather than poisoning an animated value.
  float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN fails both end checks and every comparison in the bisection, so the upper bound is halved
  // each time and the result lands just above 0.
  EXPECT_TRUE(ease_standard(nan) >= 0 && ease_standard(nan) <= 1);
}

}  // namespace
}  // namespace vantorel::widgets
