#pragma once

// Settings the user made for the whole desktop that the program follows.

#include <optional>

namespace vantorel::platform {

// Whether the desktop wants animations (GNOME's org.gnome.desktop.interface
// enable-animations); nothing when the desktop has no such setting.
std::optional<bool> desktop_animations_enabled();

}  // namespace vantorel::platform
