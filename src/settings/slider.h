#pragma once

// The settings page's horizontal slider and the five panel settings it edits. The drag itself is
// the controller's: a press on a track starts it (`Console::begin_slider_drag`), the page's pointer
// listeners continue and end it, and `Console::apply_slider_drag` maps the pointer onto the track
// bounds that the slider's probe stored in `Console::slider_tracks` in the last frame.

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "prefs/prefs.h"
#include "ui/element.h"

namespace vantorel::settings {

// Each setter rounds the value the ratio r (0..1) points at to its slider's step, in 32-bit
// arithmetic with halves rounded away from zero, stores it in the controller's prefs and returns
// it.
float set_side_width(console::Console& c, float r);
float set_edge_height(console::Console& c, float r);
float set_corner_scale(console::Console& c, float r);
float set_corner_lanes(console::Console& c, float r);
float set_opacity(console::Console& c, float r);

// One slider of the page: the element id, the range the track covers, whether its label is a
// percentage, the field it shows and the setter its drag writes through.
struct SliderSpec {
  std::string_view id;
  float min = 0;
  float span = 1;
  bool percent = false;
  float prefs::Prefs::*field = nullptr;
  float (*setter)(console::Console&, float) = nullptr;
};

inline constexpr std::array<SliderSpec, 5> kSliders{{
    {"side-w", 260, 100, false, &prefs::Prefs::side_width, &set_side_width},
    {"edge-h", 72, 48, false, &prefs::Prefs::edge_height, &set_edge_height},
    {"corner-scale", 0.6f, 0.4f, true, &prefs::Prefs::corner_scale, &set_corner_scale},
    {"corner-lanes", 160, 400, false, &prefs::Prefs::corner_lanes, &set_corner_lanes},
    {"opacity", 0.6f, 0.4f, true, &prefs::Prefs::opacity, &set_opacity},
}};

// The slider with that id; the program only asks for the five above.
const SliderSpec& slider_spec(std::string_view id);

// Where the stored value sits on the track, (value − min) / span (not clamped here).
float slider_ratio(const SliderSpec& spec, const prefs::Prefs& prefs);
// The value as the label shows it: a whole number, or 100 × the value and "%".
std::string slider_label(const SliderSpec& spec, const prefs::Prefs& prefs);

// The knob's left edge in the 140 px track for a ratio (clamped to 0..1 first): 0 to 124.
float knob_left(float ratio);

// The track (140 × 16, id `id`) with its rail, fill, knob and bounds probe, then the value label
// (50 px, right-aligned). A left press on the track starts the controller's drag with `setter`
// and moves the value to the pressed point at once.
ui::Element slider(console::Console& c, std::string id, float ratio, std::string label,
                   console::SliderSetter setter, ui::Context<console::Console>& cx);

// `slider` for one of the five settings, from the controller's current prefs.
ui::Element slider_for(console::Console& c, const SliderSpec& spec,
                       ui::Context<console::Console>& cx);

}  // namespace vantorel::settings
