#pragma once

// The small pieces every panel layout uses: the status dot, the glyph buttons of the docked
// layouts and the labelled buttons of the corner toolbar, and the panel's fixed colours.

#include <cstdint>
#include <string>

#include "panel/tone.h"
#include "ui/element.h"

namespace vantorel::panel {

namespace look {
inline constexpr std::uint32_t kPanelBackground = 0x17191E;
inline constexpr std::uint32_t kText = 0xE8EAED;
inline constexpr std::uint32_t kTextStrong = 0xD4D8DF;
inline constexpr std::uint32_t kTextMuted = 0x8A919C;
inline constexpr std::uint32_t kCardsLeft = 0x33D9F2;
inline constexpr std::uint32_t kMark = 0x2383E2;
inline constexpr std::uint32_t kInteractiveBorder = 0x5B97BD;
inline constexpr const char* kFontFamily = "Microsoft YaHei UI";
// Opacity of the body while the session reconnects, and of the corner panel under the pointer.
inline constexpr float kNetworkLostOpacity = 0.45f;
inline constexpr float kDimmedOpacity = 0.28f;
}  // namespace look

// White at `alpha`: the panel's hairlines and faint borders.
ui::Hsla white_at(float alpha);
ui::Hsla tone_hsla(Tone tone);

// A round dot of the tone's colour.
ui::Element status_dot(Tone tone, float diameter);
// A 26 × 24 glyph button of the docked layouts.
ui::Element header_button(std::string id, std::string glyph);
// A labelled button of the corner toolbar.
ui::Element toolbar_button(std::string id, std::string label);

}  // namespace vantorel::panel
