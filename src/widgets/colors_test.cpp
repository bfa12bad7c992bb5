/*
 * Checks the colour helpers against tables of expected values. hex_color is tested twice, once
 * against HSL components worked out by hand and once by turning the palette constants back into
 * bytes; mix_color is tested by converting its result to RGB. Failure messages carry the case's
 * name or value, since the loops share their assertion lines.
 */
#include "widgets/colors.h"
#include "widgets/palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::widgets {
namespace {

// Far below one byte step (1 / 255 is about 0.0039), so a channel that is off by a single step
// fails.
constexpr float kEps = 1e-5f;

void expect_hsla(const ui::Hsla& c, float h, float s, float l, float a, const std::string& what) {
  EXPECT_NEAR(c.h, h, kEps) << what;
  EXPECT_NEAR(c.s, s, kEps) << what;
  EXPECT_NEAR(c.l, l, kEps) << what;
  EXPECT_NEAR(c.a, a, kEps) << what;
}

TEST(HexColor, ConvertsToHueSaturationLightness) {
  struct Case {
    std::uint32_t rgb;
    float h, s, l;
  };
  // Worked example for 0x37352F, bytes 55, 53, 47: lightness is (55 + 47) / 510, saturation (55 -
  // 47) / (55 + 47) = 8 / 102, hue (53 - 47) / 8 / 6 = 0.125. The light 0xF7F7F5 divides by 510
  // minus the sum instead: 2 / (510 - 492) = 1 / 9.
  const Case cases[] = {
      {0x000000, 0, 0, 0},
      {0xFFFFFF, 0, 0, 1},
      {0x808080, 0, 0, 128 / 255.f},
      {0xFF0000, 0, 1, 0.5f},
      {0x00FF00, 1 / 3.f, 1, 0.5f},
      {0x0000FF, 2 / 3.f, 1, 0.5f},
      // Ties for the largest channel take the first of red, green, blue.
      {0xFFFF00, 1 / 6.f, 1, 0.5f},
      {0xFF00FF, 5 / 6.f, 1, 0.5f},
      {0x00FFFF, 0.5f, 1, 0.5f},
      // Only the low 24 bits count.
      {0xAB000000, 0, 0, 0},
      // A dark colour (l < 0.5) and a light one take the two saturation rules.
      {0x37352F, 0.125f, 8 / 102.f, 102 / 510.f},
      {0xF7F7F5, 1 / 6.f, 1 / 9.f, 492 / 510.f},
  };
  for (const Case& c : cases) {
    // %06X is a minimum width: 0xAB000000 prints eight digits, which still fit with the
    // terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%06X", static_cast<unsigned>(c.rgb));
    expect_hsla(hex_color(c.rgb), c.h, c.s, c.l, 1, name);
  }
}

// Each palette value comes back to its own bytes through the framework's conversion.
TEST(HexColor, PaletteRoundTripsThroughRgb) {
  for (std::uint32_t v : {INK,          INK_HOVER,  INK_PRESSED,       TEXT_SECONDARY,
                          TEXT_MUTED,   SURFACE,    WINDOW_BACKGROUND, FOOTER_BACKGROUND,
                          FILL_SUBTLE,  FILL_HOVER, FILL_PRESSED,      HAIRLINE,
                          BORDER,       SWITCH_OFF, SLIDER_TRACK,      ACCENT,
                          ACCENT_HOVER, DANGER,     SUCCESS,           CLOSE_HOVER,
                          SHADOW,       THUMB_EDGE, PANEL_HOVER_TEXT}) {
    ui::Rgba c = hex_color(v).to_rgba();
    // Rounds to the nearest byte, because the trip through HSL can land a hair under the exact
    // value and truncation would then lose a step.
    auto byte = [](float x) { return static_cast<std::uint32_t>(std::lround(x * 255)); };
    EXPECT_EQ(byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b), v) << std::hex << v;
    EXPECT_EQ(c.a, 1);
  }
}

TEST(MixColor, BlendsEncodedChannelsAndAlpha) {
  struct Case {
    const char* what;
    ui::Hsla from, to;
    float t;
    ui::Rgba expected;
  };
  const ui::Hsla ink = hex_color(INK);
  // The half-way case expects 117.5 / 255, which fails if the blend rounds to whole bytes. The
  // extrapolating ones work out as 0 + (64 - 0) * 2 = 128 and 128 + (192 - 128) * -1 = 64.
  const Case cases[] = {
      {"switch track half-way",
       hex_color(SWITCH_OFF),
       ink,
       0.5f,
       {120 / 255.f, 117.5f / 255.f, 111 / 255.f, 1}},
      {"t = 0 is the from colour", hex_color(SWITCH_OFF), ink, 0, hex_color(SWITCH_OFF).to_rgba()},
      {"t = 1 is the to colour", hex_color(SWITCH_OFF), ink, 1, ink.to_rgba()},
      {"alpha blends like a channel",
       ink,
       ink.opacity(0),
       0.5f,
       {ink.to_rgba().r, ink.to_rgba().g, ink.to_rgba().b, 0.5f}},
      {"t above 1 extrapolates",
       hex_color(0x000000),
       hex_color(0x404040),
       2,
       {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}},
      {"t below 0 extrapolates",
       hex_color(0x808080),
       hex_color(0xC0C0C0),
       -1,
       {64 / 255.f, 64 / 255.f, 64 / 255.f, 1}},
  };
  for (const Case& c : cases) {
    ui::Rgba got = mix_color(c.from, c.to, c.t).to_rgba();
    EXPECT_NEAR(got.r, c.expected.r, kEps) << c.what;
    EXPECT_NEAR(got.g, c.expected.g, kEps) << c.what;
    EXPECT_NEAR(got.b, c.expected.b, kEps) << c.what;
    EXPECT_NEAR(got.a, c.expected.a, kEps) << c.what;
  }
}

}  // namespace
}  // namespace vantorel::widgets
