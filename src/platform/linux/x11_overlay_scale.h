#pragma once

// The scale an overlay window is drawn with when the UI has not published one: the UI draws with
// Qt, whose device pixel ratio on X11 is the screen's logical density (the Xft.dpi resource over
// 96) times QT_SCALE_FACTOR, with a few more environment switches. This estimate follows them, so
// that a dock thread started before the UI publishes still sizes the window for its content.

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::platform::linux_x11 {

struct ToolkitScaleSettings {
  std::optional<std::string> scale_factor;          // QT_SCALE_FACTOR
  std::optional<std::string> screen_scale_factors;  // QT_SCREEN_SCALE_FACTORS
  std::optional<std::string> enable_high_dpi;       // QT_ENABLE_HIGHDPI_SCALING
  std::optional<std::string> rounding_policy;       // QT_SCALE_FACTOR_ROUNDING_POLICY
  // The X resource database of the display (the root window's RESOURCE_MANAGER).
  std::optional<std::string> resources;

  // The process environment, with the given resource database.
  static ToolkitScaleSettings from_environment(std::optional<std::string> resources);
};

// The Xft.dpi entry of a resource database, when it is a positive whole number.
std::optional<int> xft_dpi(std::string_view resources);

// The estimated scale; always positive and finite.
double toolkit_scale(const ToolkitScaleSettings& settings);

}  // namespace vantorel::platform::linux_x11
