/*
 * Tests the observation records and the strip geometry built from the same detections. Expected
 * values are read back from the encoded bytes at fixed offsets within each record: class at 0,
 * confidence at 1, centre x at 3. The capping tests build lists just over or exactly at 128
 * records and check both which detections survive and in what order.
 */
#include "detector/observation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "detector/strip_geometry.h"

namespace vantorel::detector {
namespace {

// A box of side 0.02 around the given centre, so tests can set the centre that ranking compares.
Detection det(std::uint32_t cls, float conf, float cx = 0.5f, float cy = 0.5f) {
  return Detection{cls, "x", conf, {cx - 0.01f, cy - 0.01f, cx + 0.01f, cy + 0.01f}};
}

std::vector<std::uint8_t> classes_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < bytes.size(); i += kRecordBytes) out.push_back(bytes[i]);
  return out;
}
// Low byte first, matching the encoder.
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(EncodeObservation, OneRecordGoldenBytes) {
  // The box starts left of the picture, which shows that centre and width are computed before
  // clamping: the centre is 0 and the width 0.4.
  Detection d{7, "10", 0.5f, {-0.2f, 0.0f, 0.2f, 1.0f}};
  const auto bytes = encode_observation(std::vector<Detection>{d});
  ASSERT_EQ(bytes.size(), 11u);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(u16_at(bytes, 1), 32768);  // 0.5 × 65535 = 32767.5, half away from zero
  EXPECT_EQ(u16_at(bytes, 3), 0);      // centre x 0.0
  EXPECT_EQ(u16_at(bytes, 5), 32768);  // centre y 0.5
  EXPECT_EQ(u16_at(bytes, 7), static_cast<std::uint16_t>(std::round(0.4f * 65535.0f)));
  EXPECT_EQ(u16_at(bytes, 9), 65535);
  EXPECT_EQ(quantize_unit(-3.0f), 0);
  EXPECT_EQ(quantize_unit(2.0f), 65535);
  EXPECT_EQ(quantize_unit(std::nanf("")), 0);
}

TEST(EncodeObservation, GroupsAndTheCap) {
  // The cases cut group A alone, cut B to the cap so that A vanishes, and cut nothing at exactly
  // 128.
  struct Case {
    const char* name;
    int a, b;
    std::size_t records_a, records_b;
  } cases[] = {
      {"130 cards and 5 elements", 130, 5, 123, 5},
      {"10 cards and 200 elements", 10, 200, 0, 128},
      {"exactly 128", 100, 28, 100, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Detection> ds;
    // Interleaved, with confidences rising along the list so a sort reverses the order.
    for (int i = 0; i < std::max(c.a, c.b); ++i) {
      // Steps of 0.001 are about 65 units once quantized, so neighbouring confidences stay
      // distinct in the bytes.
      if (i < c.b) ds.push_back(det(16 + i % 8, 0.3f + 0.001f * i));
      if (i < c.a) ds.push_back(det(static_cast<std::uint32_t>(i % 16), 0.3f + 0.001f * i));
    }
    const auto bytes = encode_observation(ds);
    const auto cls = classes_of(bytes);
    ASSERT_EQ(cls.size(), c.records_a + c.records_b);
    for (std::size_t i = 0; i < cls.size(); ++i) EXPECT_EQ(cls[i] <= 15, i < c.records_a) << i;
    const bool a_cut = c.records_a < static_cast<std::size_t>(c.a);
    const bool b_cut = c.records_b < static_cast<std::size_t>(c.b);
    // A group that was cut is ranked by confidence; one that was not keeps detection order.
    for (std::size_t i = 1; i < cls.size(); ++i) {
      // The pair that straddles the two groups is skipped, since no order holds between them.
      if ((i < c.records_a) != (i - 1 < c.records_a)) continue;
      const bool in_a = i < c.records_a;
      const auto prev = u16_at(bytes, (i - 1) * 11 + 1);
      const auto now = u16_at(bytes, i * 11 + 1);
      if (in_a ? a_cut : b_cut) {
        EXPECT_GE(prev, now) << i;
      } else {
        EXPECT_LE(prev, now) << i;
      }
    }
  }
}

// All 131 detections are in group A, so three must go. The 126 at 0.9 leave two places: class 0
// takes the first, and among the class 1 ties at y = 0.2 the one at x = 0.5 beats x = 0.9.
TEST(EncodeObservation, TiesBreakByClassThenCentreYThenX) {
  std::vector<Detection> ds;
  for (int i = 0; i < 126; ++i) ds.push_back(det(0, 0.9f));
  ds.push_back(det(1, 0.2f, 0.9f, 0.2f));
  ds.push_back(det(1, 0.2f, 0.1f, 0.6f));
  ds.push_back(det(1, 0.2f, 0.5f, 0.2f));  // same y as the first: smaller x first
  ds.push_back(det(0, 0.2f, 0.9f, 0.9f));  // smaller class first
  ds.push_back(det(2, 0.1f));
  const auto bytes = encode_observation(ds);
  ASSERT_EQ(bytes.size(), 128u * 11);
  // 126 at 0.9, then the two best of the 0.2 tie.
  EXPECT_EQ(bytes[126 * 11], 0);
  EXPECT_EQ(bytes[127 * 11], 1);
  EXPECT_EQ(u16_at(bytes, 127 * 11 + 3), quantize_unit(0.5f));
}

// Ids past 23 belong to neither group, so they take up no record however high their confidence.
TEST(EncodeObservation, NeverEncodesClass24) {
  std::vector<Detection> ds = {det(24, 0.9f), det(30, 0.9f)};
  EXPECT_TRUE(encode_observation(ds).empty());
  auto [a, b] = split_observation_groups(ds);
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b.empty());
}

TEST(StripGeometry, AnchorsCardsAndSkips) {
  const float nan = std::nanf("");
  std::vector<Detection> ds = {
      {3, "6", 0.9f, {0.40f, 0.50f, 0.45f, 0.60f}}, {23, "操作区", 0.5f, {0.1f, 0.7f, 0.9f, 0.95f}},
      {5, "8", 0.24f, {0.1f, 0.1f, 0.2f, 0.2f}},     // below 0.25
      {5, "8", 0.25f, {0.2f, 0.1f, 0.2f, 0.2f}},     // x2 = x1
      {5, "8", nan, {0.1f, 0.1f, 0.2f, 0.2f}},       // NaN confidence
      {16, "地主", 0.9f, {0.1f, 0.1f, 0.2f, 0.2f}},  // ignored class
      {14, "大", 0.25f, {0.0f, 0.0f, 0.1f, 0.1f}},
  };
  const auto g = strip_geometry_from_detections(ds);
  // The class 23 box is the one anchor and comes back unchanged.
  ASSERT_EQ(g.anchors.size(), 1u);
  EXPECT_EQ(g.anchors[0], (std::array<float, 4>{0.1f, 0.7f, 0.9f, 0.95f}));
  ASSERT_EQ(g.cards.size(), 2u);
  // The card is 0.05 wide and 0.1 high. Its box grows by 0.3 widths left, 0.3 heights up, 2.7
  // widths right and 2.5 heights down: 0.40 - 0.015 = 0.385 and 0.45 + 0.135 = 0.585.
  const std::array<float, 4> first = {0.385f, 0.47f, 0.585f, 0.85f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(g.cards[0][i], first[i], 1e-6) << i;
  // The same growth from the picture's corner gives negative edges, so the result is not clamped
  // to the picture.
  const std::array<float, 4> second = {-0.03f, -0.03f, 0.37f, 0.35f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(g.cards[1][i], second[i], 1e-6) << i;
  EXPECT_EQ(strip_geometry_from_detections({}), StripGeometry{});
}

}  // namespace
}  // namespace vantorel::detector
