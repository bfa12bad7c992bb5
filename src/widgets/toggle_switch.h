#pragma once

#include "ui/element.h"

#include <string>

namespace vantorel::widgets {

// An on/off switch: a 34 x 20 pill whose colour goes from SWITCH_OFF to INK and whose white
// 16 x 16 knob slides 14 px to the right as it turns on, over 140 ms (`ease_standard`, animation
// key "switch:<id>"). A switch shown for the first time is drawn in its end position. The caller
// attaches the click handler (and the tab stop).
ui::Element toggle_switch(std::string id, bool on);

}  // namespace vantorel::widgets
