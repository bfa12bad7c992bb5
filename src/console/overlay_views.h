#pragma once

// The card panel's and the AI strip's windows as the program opens them: each window's root view
// is the real view entity (`panel::Panel`, `ai_overlay::AiStrip`), fed what the controller hands
// over. The panel's commands reach the controller through the callback given at opening.

#include <memory>

#include "console/overlay_ports.h"

namespace vantorel::console {

std::shared_ptr<OverlayViews> make_overlay_views();

}  // namespace vantorel::console
