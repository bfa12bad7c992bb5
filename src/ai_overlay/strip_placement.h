#pragma once

// Where the AI strip sits inside the game's client area, in client pixels.
//
// The normal strip sits just above the table's action area without covering recognised cards,
// never more than a quarter of the client height above the area, and stays where it is while the
// area barely moves. Where no clear place exists, or the area is not seen, it keeps its last
// place (at first: centred, its bottom at 60 % of the height). The compact panel sits at the
// right edge, centred vertically.

#include <cstdint>
#include <optional>

#include "detector/strip_geometry.h"

namespace vantorel::ai_overlay {

struct ClientPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const ClientPoint&, const ClientPoint&) = default;
};

// The normal strip's last place, kept independent of its size: its horizontal centre and bottom.
struct RememberedStrip {
  std::int64_t centre = 0;
  std::int64_t bottom = 0;
  friend bool operator==(const RememberedStrip&, const RememberedStrip&) = default;
};

// A client `width` × `height`, a strip `strip_width` × `strip_height`, all in physical pixels.
struct StripArea {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t strip_width = 0;
  std::int64_t strip_height = 0;
};

ClientPoint compact_strip_position(const StripArea& area);

// `margin` is 8 logical px in physical pixels. Updates `memory` with the result.
ClientPoint normal_strip_position(const StripArea& area, std::int64_t margin,
                                  const std::optional<detector::StripGeometry>& geometry,
                                  std::optional<RememberedStrip>& memory);

}  // namespace vantorel::ai_overlay
