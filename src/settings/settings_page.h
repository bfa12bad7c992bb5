#pragma once

// The settings window's default page: the floating panel's geometry and behaviour, the tray's
// hotkeys and the way to the recognition preview. Every control reads the controller's live prefs
// and ends in one of the controller's handlers, which normalise, save and push the change to an
// open panel at once; there is no apply step.

#include <string>

#include "console/console.h"
#include "ui/element.h"
#include "widgets/focus_navigation.h"

namespace vantorel::settings {

// Built inside an update of the controller; `ring` is the settings window's focus-ring flag.
ui::Element render_settings_page(console::Console& c, ui::Window& window,
                                 ui::Context<console::Console>& cx,
                                 const widgets::FocusRingFlag& ring);

// A setting row whose control is a two-option segmented control ("改用角落悬浮" false, "收起为竖条"
// true) in a 200 px box; `id` is "side-room" or "edge-room", the controller's name for the field.
// The options are not tab stops.
ui::Element no_room_row(std::string id, std::string title, bool value,
                        ui::Context<console::Console>& cx);

// "Vantorel Windows 0.1.18": the product, the platform and the application's version text.
std::string footer_text();

}  // namespace vantorel::settings
