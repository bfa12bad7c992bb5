#include "login/puzzle.h"

#include <algorithm>
#include <cmath>

#include "login/captcha_picture.h"
#include "login/login_texts.h"

namespace vantorel::login {

Result<Puzzle> Puzzle::from_challenge(control::Challenge challenge) {
  const control::Tile& tile = challenge.tile;
  // Each bound is compared without adding, so no sum can wrap.
  if (tile.width < 1 || tile.width > kCaptchaWidth || tile.height < 1 ||
      tile.height > kCaptchaHeight || tile.x > kCaptchaWidth - tile.width ||
      tile.y > kCaptchaHeight - tile.height) {
    return fail(std::string(texts::kCaptchaSize));
  }
  auto background = decode_captcha_image(challenge.image);
  if (!background) return fail(std::move(background.error()));
  auto piece = decode_captcha_image(tile.image);
  if (!piece) return fail(std::move(piece.error()));
  return Puzzle{std::move(challenge), std::move(*background), std::move(*piece)};
}

std::int32_t KnobRange::clamp(std::int64_t knob) const {
  return static_cast<std::int32_t>(std::clamp(knob, min, max));
}

KnobRange knob_range(const control::Tile& tile) {
  // In signed 64-bit: the tile's numbers are unsigned and the lower bound is negative. A tile
  // that does not fit (never one of a Puzzle) gets the empty range at its own x.
  const std::int64_t x = tile.x;
  const std::int64_t right = std::int64_t{kCaptchaWidth} - tile.width - x;
  return KnobRange{-x, std::max<std::int64_t>(right, 0)};
}

float knob_position(std::int32_t knob, const control::Tile& tile) {
  if (tile.width >= kCaptchaWidth) return 0;
  const float span = static_cast<float>(kCaptchaWidth - tile.width);
  const float piece_x = static_cast<float>(std::int64_t{knob} + tile.x);
  return std::clamp(piece_x / span, 0.0f, 1.0f) * kKnobTravel;
}

std::int32_t knob_for_drag(float pointer_x, float drag_start_x, float drag_start_px,
                           const control::Tile& tile) {
  float p = pointer_x - drag_start_x + drag_start_px;
  // A NaN (a pointer position that is not a number) counts as the left end.
  p = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, kKnobTravel);
  const float span =
      tile.width >= kCaptchaWidth ? 0.0f : static_cast<float>(kCaptchaWidth - tile.width);
  // std::round rounds halves away from zero.
  const float piece_x = std::round(span * (p / kKnobTravel));
  return knob_range(tile).clamp(static_cast<std::int64_t>(piece_x) - std::int64_t{tile.x});
}

PuzzleAnswer puzzle_answer(std::int32_t knob, const control::Tile& tile) {
  const std::int64_t x = std::int64_t{knob_range(tile).clamp(knob)} + tile.x;
  return PuzzleAnswer{static_cast<std::uint32_t>(std::max<std::int64_t>(x, 0)), tile.y};
}

}  // namespace vantorel::login
