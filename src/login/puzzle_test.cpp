// The captcha's tile checked before its pictures are decoded, and the mapping between the knob
// on its 284 px track and the piece in the 300 x 240 captcha space.
#include "login/puzzle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "login/login_texts.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

// Geometry only, in the order width, height, x, y. The picture stays empty until challenge() fills
// it in.
control::Tile tile(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
  return control::Tile{"", w, h, x, y};
}

// Takes the tile by value, so one tile can serve several challenges with different pictures.
control::Challenge challenge(control::Tile t, std::string background, std::string piece) {
  t.image = std::move(piece);
  return control::Challenge{"key-9", std::move(background), std::move(t)};
}

TEST(Puzzle, TileIsCheckedBeforeAnyPictureIsDecoded) {
  // A decodable 8 x 8 picture, used below for tiles of other sizes: only the tile's stated numbers
  // are checked against the space, not the picture's size.
  const std::string good = testing::png_base64(testing::flat(8, 8, 0x123456));
  struct Case {
    const char* name;
    control::Tile tile;
    bool fits;
  };
  // Rows in pairs sit on either side of a bound, such as x 260 and 261 for a width of 40. In the
  // last row x + width would wrap in 32 bits to 39 and seem to fit. Comparing x with 300 - 40
  // refuses it.
  const Case cases[] = {
      {"width 0", tile(0, 40, 0, 0), false},
      {"height 0", tile(40, 0, 0, 0), false},
      {"width 301", tile(301, 40, 0, 0), false},
      {"height 241", tile(40, 241, 0, 0), false},
      {"width 300 at x 0", tile(300, 40, 0, 0), true},
      {"x at 300 - width", tile(40, 40, 260, 0), true},
      {"x at 300 - width + 1", tile(40, 40, 261, 0), false},
      {"y at 240 - height", tile(40, 40, 0, 200), true},
      {"y at 240 - height + 1", tile(40, 40, 0, 201), false},
      {"x near the largest u32", tile(40, 40, 0xFFFFFFFF, 0), false},
  };
  for (const Case& c : cases) {
    // With undecodable pictures the tile's error proves that nothing was decoded first.
    auto unreadable = Puzzle::from_challenge(challenge(c.tile, "!!", "!!"));
    ASSERT_FALSE(unreadable.has_value()) << c.name;
    if (c.fits) {
      // The tile passed, so the failure has moved on to the picture text. Only then is the same
      // tile tried with good pictures.
      EXPECT_EQ(unreadable.error().message(), texts::kCaptchaPictureText) << c.name;
      auto puzzle = Puzzle::from_challenge(challenge(c.tile, good, good));
      ASSERT_TRUE(puzzle.has_value()) << c.name << ": " << puzzle.error().full_text();
      EXPECT_EQ(puzzle->challenge.key, "key-9");
      EXPECT_EQ(puzzle->background->width(), 8u);
    } else {
      EXPECT_EQ(unreadable.error().message(), texts::kCaptchaSize) << c.name;
    }
  }
}

TEST(Puzzle, BackgroundIsDecodedFirstAndItsErrorWins) {
  const std::string good = testing::png_base64(testing::flat(8, 8, 0x123456));
  // Well-formed base64 of a format that is not accepted. It fails with another message than "!!",
  // so the message tells which of the two pictures was decoded first.
  const std::string gif = base64::encode(std::string("GIF89a\1\0\1\0"));
  auto both_bad = Puzzle::from_challenge(challenge(tile(40, 40, 0, 0), "!!", gif));
  EXPECT_EQ(both_bad.error().message(), texts::kCaptchaPictureText);
  auto piece_bad = Puzzle::from_challenge(challenge(tile(40, 40, 0, 0), good, gif));
  EXPECT_EQ(piece_bad.error().message(), texts::kCaptchaPictureFormat);
}

TEST(SliderMapping, KnobPositionFollowsThePieceAlongTheTrack) {
  struct Case {
    const char* name;
    control::Tile tile;
    std::int32_t knob;
    float position;
  };
  // Position is piece x over the free span, times 284. In the middle row that is (100 + 30) / 260
  // * 284 = 142. A full-width tile has a span of 0 and gets 0 without a division, and positions
  // beyond either end stop there.
  const Case cases[] = {
      {"piece at 0", tile(40, 40, 0, 0), 0, 0},
      {"piece at the right end", tile(40, 40, 260, 0), 0, 284},
      {"piece in the middle", tile(40, 40, 100, 0), 30, 142},
      {"full width", tile(300, 40, 0, 0), 0, 0},
      {"full width, knob pushed", tile(300, 40, 0, 0), 7, 0},
      {"beyond the right end", tile(40, 40, 260, 0), 50, 284},
      {"beyond the left end", tile(40, 40, 10, 0), -50, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(knob_position(c.knob, c.tile), c.position) << c.name;
  }
}

TEST(SliderMapping, DragsLandOnWholePiecePositionsInsideTheSpace) {
  struct Case {
    const char* name;
    control::Tile tile;
    float travel;  // pointer x minus the press's x
    float start_px;
    std::int32_t knob;
  };
  // At knob 0 this tile sits at 100 / 240 * 284, about 118.3 px along the track, which is where
  // the first three drags start.
  const control::Tile t = tile(60, 40, 100, 0);  // span 240, piece x 100 at knob 0
  // For 1000 px right the track position stops at 284, giving piece x 240 and knob 240 - 100 =
  // 140. In the half row 142 / 284 * 3 = 1.5 becomes 2.
  const Case cases[] = {
      {"no travel", t, 0, knob_position(0, t), 0},
      {"1000 px right", t, 1000, knob_position(0, t), 140},   // piece at 300 - 60
      {"1000 px left", t, -1000, knob_position(0, t), -100},  // piece at 0
      {"one track px", t, 1, 0, -99},                         // 240/284 = 0.845 -> 1
      // Span 3: the middle of the track is piece x 1.5, which rounds away from zero.
      {"a half rounds away from zero", tile(297, 40, 0, 0), 142, 0, 2},
      {"full width never moves", tile(300, 40, 0, 0), 500, 0, 0},
  };
  for (const Case& c : cases) {
    // The press is at 10 and not 0, so the result shows that only the pointer's travel counts, not
    // its absolute position.
    EXPECT_EQ(knob_for_drag(10 + c.travel, 10, c.start_px, c.tile), c.knob) << c.name;
  }
  // NaN counts as track position 0, so the piece goes to x 0 and the knob to 0 - 100. std::clamp
  // would let a NaN through, and converting it to an integer is undefined.
  EXPECT_EQ(knob_for_drag(std::numeric_limits<float>::quiet_NaN(), 0, 0, t), -100);
}

TEST(SliderMapping, TheAnswerIsThePiecesPositionAndNeverLeavesTheSpace) {
  const control::Tile t = tile(40, 30, 120, 80);
  EXPECT_EQ(puzzle_answer(0, t), (PuzzleAnswer{120, 80}));
  EXPECT_EQ(puzzle_answer(-120, t), (PuzzleAnswer{0, 80}));
  EXPECT_EQ(puzzle_answer(140, t), (PuzzleAnswer{260, 80}));
  // A knob far outside is clamped to the range before the tile's x is added, so it gives the same
  // answers as the exact ends -120 and 140. The y comes from the tile and no knob changes it.
  EXPECT_EQ(puzzle_answer(-1000, t), (PuzzleAnswer{0, 80}));
  EXPECT_EQ(puzzle_answer(1000, t), (PuzzleAnswer{260, 80}));
  EXPECT_EQ(puzzle_answer(0, tile(300, 240, 0, 0)), (PuzzleAnswer{0, 0}));
  const KnobRange range = knob_range(t);
  EXPECT_EQ(range.min, -120);
  // 300 - 40 - 120 = 140, the room to the right of the piece.
  EXPECT_EQ(range.max, 140);
}

}  // namespace
}  // namespace vantorel::login
