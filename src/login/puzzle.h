#pragma once

// The slider captcha ready to show, and the mapping between the knob on its track and the piece
// in the 300 x 240 captcha space.

#include <cstdint>
#include <memory>

#include "base/bgra_image.h"
#include "base/error.h"
#include "control/account_records.h"

namespace vantorel::login {

inline constexpr std::uint32_t kCaptchaWidth = 300;
inline constexpr std::uint32_t kCaptchaHeight = 240;
// The picture frame shows the captcha space at 340 x 272.
inline constexpr float kFrameWidth = 340;
inline constexpr float kFrameHeight = 272;
inline constexpr float kFrameScale = 17.0f / 15.0f;
// The knob is 56 wide and travels 284 px (340 - 56) along the track.
inline constexpr float kKnobWidth = 56;
inline constexpr float kKnobTravel = kFrameWidth - kKnobWidth;

struct Puzzle {
  // Kept whole: its key goes back with the answer, its tile places the piece.
  control::Challenge challenge;
  std::shared_ptr<const BgraImage> background;
  std::shared_ptr<const BgraImage> piece;

  // Checks the tile against the captcha space ("验证码尺寸异常") before decoding anything, then
  // decodes the background and the piece; the first decoding error is the result.
  static Result<Puzzle> from_challenge(control::Challenge challenge);

  const control::Tile& tile() const { return challenge.tile; }
};

// The knob's offsets from the tile's own x that keep the piece inside the captcha space:
// -x .. 300 - width - x.
struct KnobRange {
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int32_t clamp(std::int64_t knob) const;
};
KnobRange knob_range(const control::Tile& tile);

// Where the knob sits on the track (0..284 px) for a knob offset.
float knob_position(std::int32_t knob, const control::Tile& tile);

// The knob offset for a drag: the track position `drag_start_px` plus the pointer's travel since
// the press, on the track, then the nearest piece x.
std::int32_t knob_for_drag(float pointer_x, float drag_start_x, float drag_start_px,
                           const control::Tile& tile);

// The answer sent with the captcha key: the piece's position in captcha pixels.
struct PuzzleAnswer {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const PuzzleAnswer&, const PuzzleAnswer&) = default;
};
PuzzleAnswer puzzle_answer(std::int32_t knob, const control::Tile& tile);

}  // namespace vantorel::login
