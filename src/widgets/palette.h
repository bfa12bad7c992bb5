#pragma once

#include <cstdint>
#include <string_view>

// The light, warm-grey look shared by the console window, its settings window, the login form and
// the dialogs drawn in the console: colours as 0xRRGGBB (turn them into colours with
// `hex_color`), the type scale and the corner radii.
namespace vantorel::widgets {

// ---- colours
inline constexpr std::uint32_t INK = 0x37352F;  // text; primary buttons; selections; switch on
inline constexpr std::uint32_t INK_HOVER = 0x4A4841;
inline constexpr std::uint32_t INK_PRESSED = 0x262520;
inline constexpr std::uint32_t TEXT_SECONDARY = 0x5F5E59;  // labels, section titles, captions
inline constexpr std::uint32_t TEXT_MUTED = 0xA5A29C;      // row captions, placeholders
inline constexpr std::uint32_t SURFACE = 0xFFFFFF;         // cards, secondary buttons, knobs
inline constexpr std::uint32_t WINDOW_BACKGROUND = 0xF7F7F5;
inline constexpr std::uint32_t FOOTER_BACKGROUND = 0xFBFBFA;
inline constexpr std::uint32_t FILL_SUBTLE = 0xEFEEEB;  // segmented track; rows under the pointer
inline constexpr std::uint32_t FILL_HOVER = 0xF1F0ED;
inline constexpr std::uint32_t FILL_PRESSED = 0xE9E8E4;
inline constexpr std::uint32_t HAIRLINE = 0xE6E5E1;  // card borders, dividers
inline constexpr std::uint32_t BORDER = 0xD6D4CF;    // borders of buttons, options, tiles
inline constexpr std::uint32_t SWITCH_OFF = 0xB9B6AF;
inline constexpr std::uint32_t SLIDER_TRACK = 0xD9D8D5;
inline constexpr std::uint32_t ACCENT = 0x1A6FC2;  // links, focus ring, text selection
inline constexpr std::uint32_t ACCENT_HOVER = 0x14589B;
inline constexpr std::uint32_t DANGER = 0xC4352F;
inline constexpr std::uint32_t SUCCESS = 0x2E9D6A;
inline constexpr std::uint32_t CLOSE_HOVER = 0xC42B1C;  // a window's close button under the pointer
inline constexpr std::uint32_t SHADOW = 0x000000;       // only with an alpha (0.1 knobs, 0.05 rows)
inline constexpr std::uint32_t THUMB_EDGE = 0x0F0F0F;   // only at alpha 0.08
// The floating panel's button text under the pointer (the panel is dark; see `panel_*_hover`).
inline constexpr std::uint32_t PANEL_HOVER_TEXT = 0xE8EAED;

// ---- typography
// Set on the root of the console and settings windows; every text inherits it.
inline constexpr std::string_view FONT_FAMILY_UI = "Microsoft YaHei UI";
// Texts made of digits or key names: key caps, slider values, the login form's inputs.
inline constexpr std::string_view FONT_FAMILY_DIGITS = "Segoe UI Variable Display";

// Text sizes in px.
inline constexpr float FONT_SIZE_NOTE = 11;       // small notes
inline constexpr float FONT_SIZE_CAPTION = 12;    // section titles, row captions, badges, errors
inline constexpr float FONT_SIZE_BODY = 13;       // body, buttons, labels, links, title chips
inline constexpr float FONT_SIZE_ROW_TITLE = 14;  // titles of setting rows
inline constexpr float FONT_SIZE_LARGE = 15;      // game tiles, start button, login inputs
inline constexpr float FONT_SIZE_HEADING = 16;    // the recognition preview's heading
inline constexpr float FONT_SIZE_TITLE = 18;      // page and dialog titles
inline constexpr float FONT_SIZE_LOGIN_TITLE = 20;

inline constexpr int FONT_WEIGHT_NORMAL = 400;  // the inherited default
inline constexpr int FONT_WEIGHT_MEDIUM = 500;
inline constexpr int FONT_WEIGHT_SEMIBOLD = 600;  // buttons, section titles, badges, chips, links
inline constexpr int FONT_WEIGHT_BOLD = 700;      // the 18 and 20 px titles

// ---- shape: corner radii and borders in px
inline constexpr float RADIUS_CHIP = 6;     // badges, title chips, segmented thumb, preview slots
inline constexpr float RADIUS_CONTROL = 8;  // buttons, tiles, rule options, tracks, dropdowns
inline constexpr float RADIUS_INPUT = 9;    // login input rows
inline constexpr float RADIUS_SMALL_FRAME = 10;
inline constexpr float RADIUS_CARD = 12;  // cards and other large frames
inline constexpr float RADIUS_LARGE_FRAME = 14;
inline constexpr float RADIUS_PILL = 9999;      // switch and slider tracks and knobs
inline constexpr float RADIUS_MINIATURE = 1.5;  // boxes of the panel preview miniatures
inline constexpr float RADIUS_KEYCAP = 5;
inline constexpr float BORDER_WIDTH = 1;
inline constexpr float FOCUS_RING_WIDTH = 2;

}  // namespace vantorel::widgets
