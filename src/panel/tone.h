#pragma once

#include <cstdint>

namespace vantorel::panel {

// The colour class of a panel text (status, recognition, notice).
enum class Tone : std::uint8_t { Good, Warn, Alert };

// 0xRRGGBB of the tone: green, amber, red.
constexpr std::uint32_t tone_color(Tone tone) {
  switch (tone) {
    case Tone::Good:
      return 0x3ECF8E;
    case Tone::Warn:
      return 0xFFAA3C;
    case Tone::Alert:
      return 0xFF6A55;
  }
  return 0x3ECF8E;
}

}  // namespace vantorel::panel
