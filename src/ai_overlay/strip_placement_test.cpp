/*
 * Pins down where the strip goes inside a client area, in client pixels, for the normal and the
 * compact look. Geometry comes in as fractions of the client and positions go out as top-left
 * corners. The normal position also takes a memory that it reads and may rewrite, so tests that
 * call it more than once with the same memory check what one placement leaves for the next. The
 * expected numbers assume the shared 1000 × 800 client unless a case brings its own area.
 */
#include "ai_overlay/strip_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::ai_overlay {
namespace {

using detector::StripGeometry;

// A 1000 × 800 client and a 300 × 36 strip at scale 1 (margin 8).
constexpr StripArea kArea{1000, 800, 300, 36};
constexpr std::int64_t kMargin = 8;

// Wraps one action box and optional cards, both as fractions of the client: x1, y1, x2, y2.
StripGeometry action_area(std::array<float, 4> box, std::vector<std::array<float, 4>> cards = {}) {
  return StripGeometry{{box}, std::move(cards)};
}

// Cards as the client pixel boxes they cover.
std::array<float, 4> px(float x1, float y1, float x2, float y2) {
  // Divides by the width and height of kArea, so these two numbers have to change together with
  // it.
  return {x1 / 1000, y1 / 800, x2 / 1000, y2 / 800};
}

// The strip is centred on the action area with its bottom at 640 − 8 = 632. A card in the way
// moves the bottom to 8 above that card: with the card's top at 560 it is 552, so y is 516. At the
// sides x is clamped: a centre of 50 would give −100 and becomes 8, and a centre of 950 would give
// 800 and becomes 1000 − 300 − 8 = 692.
TEST(NormalStripPosition, AboveTheActionAreaClearOfCards) {
  struct Case {
    const char* name;
    StripGeometry geometry;
    ClientPoint expected;
  } cases[] = {
      // Action area (300, 640)-(700, 720): centred over it, its bottom 8 above.
      {"just above the action area", action_area({0.3f, 0.8f, 0.7f, 0.9f}), {350, 596}},
      {"stepped up over a card",
       action_area({0.3f, 0.8f, 0.7f, 0.9f}, {px(400, 560, 600, 610)}),
       {350, 516}},
      {"touching a card's top edge is no overlap",
       action_area({0.3f, 0.8f, 0.7f, 0.9f}, {px(400, 632, 600, 640)}),
       {350, 596}},
      {"a card elsewhere is ignored",
       action_area({0.3f, 0.8f, 0.7f, 0.9f}, {px(0, 560, 100, 610)}),
       {350, 596}},
      {"kept inside the margin at the left", action_area({0.0f, 0.8f, 0.1f, 0.9f}), {8, 596}},
      {"kept inside the margin at the right", action_area({0.9f, 0.8f, 1.0f, 0.9f}), {692, 596}},
      {"several areas: their union",
       StripGeometry{{{0.1f, 0.85f, 0.2f, 0.9f}, {0.6f, 0.8f, 0.7f, 0.9f}}, {}},
       {250, 596}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so that no earlier place can influence the result.
    std::optional<RememberedStrip> memory;
    EXPECT_EQ(normal_strip_position(kArea, kMargin, c.geometry, memory), c.expected);
    ASSERT_TRUE(memory);
    // The memory holds the centre and the bottom of the strip as placed, after clamping: at the
    // left margin the centre is 158, not the action area's 50.
    EXPECT_EQ(*memory, (RememberedStrip{c.expected.x + 150, c.expected.y + 36}));
  }
}

// Clearing the card would put the bottom at 392, which is 248 above the action area and beyond the
// quarter of the height, 200. Without a memory the strip then takes the fixed fallback place, with
// one it keeps the remembered place.
TEST(NormalStripPosition, FallsBackWhenNoClearPlaceExists) {
  // Cards fill everything between the action area and a quarter of the height above it.
  const StripGeometry blocked = action_area({0.3f, 0.8f, 0.7f, 0.9f}, {px(300, 400, 700, 640)});
  const ClientPoint first_time{350, 480 - 36};  // centred, its bottom at 60 %

  std::optional<RememberedStrip> memory;
  EXPECT_EQ(normal_strip_position(kArea, kMargin, blocked, memory), first_time);

  // Once placed, it stays where it was.
  std::optional<RememberedStrip> placed;
  // This area is (100, 400)-(300, 480), which puts the strip at (50, 356), far enough from the
  // fallback (350, 444) to tell the two apart.
  normal_strip_position(kArea, kMargin, action_area({0.1f, 0.5f, 0.3f, 0.6f}), placed);
  const RememberedStrip before = *placed;
  const ClientPoint kept{before.centre - 150, before.bottom - 36};
  EXPECT_EQ(normal_strip_position(kArea, kMargin, blocked, placed), kept);
  // A blocked placement must leave the memory as it was.
  EXPECT_EQ(*placed, before);
}

// The calls share one memory and their order matters. If a kept position still moved the
// remembered centre to 504, the next shift to 496 would be 8 px away and the strip would move.
TEST(NormalStripPosition, StaysPutWhileTheAreaBarelyMoves) {
  std::optional<RememberedStrip> memory;
  const auto at = [&](float shift) {
    return normal_strip_position(kArea, kMargin,
                                 action_area({0.3f + shift, 0.8f, 0.7f + shift, 0.9f}), memory);
  };
  EXPECT_EQ(at(0), (ClientPoint{350, 596}));
  EXPECT_EQ(at(0.004f), (ClientPoint{350, 596}));  // 4 px = m / 2: kept
  EXPECT_EQ(at(-0.004f), (ClientPoint{350, 596}));
  EXPECT_EQ(at(0.005f), (ClientPoint{355, 596}));  // 5 px: follows
}

// The action area does not move, yet the strip must not stay: it covers y 596 to 632 and the new
// card reaches from 590 to 600.
TEST(NormalStripPosition, HysteresisStillAvoidsNewCards) {
  std::optional<RememberedStrip> memory;
  normal_strip_position(kArea, kMargin, action_area({0.3f, 0.8f, 0.7f, 0.9f}), memory);
  const ClientPoint moved = normal_strip_position(
      kArea, kMargin, action_area({0.3f, 0.8f, 0.7f, 0.9f}, {px(400, 590, 600, 600)}), memory);
  EXPECT_EQ(moved, (ClientPoint{350, 590 - 8 - 36}));
}

// The fallback centres the strip in the client and puts its bottom at 60 % of the height: 480 − 36
// = 444. For a client 200 wide the centred x would be −50 and is clamped to 0. Cards alone,
// without an action area, have no effect.
TEST(NormalStripPosition, AreaTooNarrowOrMissingUsesTheFallback) {
  struct Case {
    const char* name;
    StripArea area;
    std::optional<StripGeometry> geometry;
    ClientPoint expected;
  } cases[] = {
      {"no geometry yet", kArea, std::nullopt, {350, 444}},
      {"no action area", kArea, StripGeometry{{}, {px(0, 0, 10, 10)}}, {350, 444}},
      // 300 + 16 > 310: the anchors are not used; x clamped into the client.
      {"client narrower than strip and margins",
       {310, 800, 300, 36},
       action_area({0.0f, 0.8f, 0.1f, 0.9f}),
       {5, 444}},
      {"strip wider than the client",
       {200, 800, 300, 36},
       action_area({0.3f, 0.8f, 0.7f, 0.9f}),
       {0, 444}},
      {"empty client", {0, 0, 0, 0}, action_area({0.3f, 0.8f, 0.7f, 0.9f}), {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<RememberedStrip> memory;
    EXPECT_EQ(normal_strip_position(c.area, kMargin, c.geometry, memory), c.expected);
  }
}

// One card is wholly NaN and one only in its y1. Such cards may push the strip up but not sideways
// or down, so y is bounded and x is exact.
TEST(NormalStripPosition, BoxesThatAreNotNumbersDoNotMisplaceIt) {
  const float nan = std::nanf("");
  std::optional<RememberedStrip> memory;
  const StripGeometry geometry =
      action_area({0.3f, 0.8f, 0.7f, 0.9f}, {{nan, nan, nan, nan}, {0.4f, nan, 0.5f, 0.7f}});
  const ClientPoint p = normal_strip_position(kArea, kMargin, geometry, memory);
  EXPECT_EQ(p.x, 350);
  EXPECT_LE(p.y, 596);
}

// Flush with the right edge, without a margin: 1000 − 140 = 860. An odd remainder rounds down:
// (801 − 132) / 2 = 334.5 gives 334.
TEST(CompactStripPosition, RightEdgeCentredVertically) {
  EXPECT_EQ(compact_strip_position({1000, 800, 140, 132}), (ClientPoint{860, 334}));
  EXPECT_EQ(compact_strip_position({1000, 801, 140, 132}), (ClientPoint{860, 334}));
}

}  // namespace
}  // namespace vantorel::ai_overlay
