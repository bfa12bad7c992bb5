/*
 * Works out one scale factor from a snapshot of environment variables and the X resource text,
 * without asking the display for anything. ToolkitScaleSettings::from_environment takes the
 * snapshot, and toolkit_scale multiplies a screen factor, from Xft.dpi or the screen list, by a
 * global one. Text that does not parse counts as absent, so a factor keeps the value it had
 * before.
 */
#include "platform/linux/x11_overlay_scale.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vantorel::platform::linux_x11 {

namespace {

// An Xft.dpi of 96 is scale 1, so 144 gives 1.5.
constexpr double kBaseDpi = 96;
// Nothing draws sensibly outside this range; a larger value is a typing error.
constexpr double kMaxScale = 16;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A positive finite number and nothing else.
std::optional<double> positive_number(std::string_view text) {
  text = trim(text);
  double value = 0;
  // from_chars stops at the first character it cannot use, so the end is compared as well: "1.5x"
  // is refused, not read as 1.5.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars also accepts "inf" and "nan", and a NaN would pass both comparisons.
  if (!std::isfinite(value) || value <= 0 || value > kMaxScale) return std::nullopt;
  return value;
}

// A variable that is set but empty comes back as an empty string, not as nullopt.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

double rounded(double factor, const std::optional<std::string>& policy) {
  if (!policy) return factor;
  const std::string_view p = trim(*policy);
  if (p == "Round") return std::round(factor);
  if (p == "Ceil") return std::ceil(factor);
  if (p == "Floor") return std::floor(factor);
  if (p == "RoundPreferFloor") {
    const double f = std::floor(factor);
    // A half goes down here: 1.5 gives 1 and 1.75 gives 2, while Round makes 2 of both.
    return factor - f > 0.5 ? f + 1 : f;
  }
  return factor;  // PassThrough, and anything unknown
}

}  // namespace

ToolkitScaleSettings ToolkitScaleSettings::from_environment(std::optional<std::string> resources) {
  ToolkitScaleSettings s;
  s.scale_factor = env("QT_SCALE_FACTOR");
  s.screen_scale_factors = env("QT_SCREEN_SCALE_FACTORS");
  s.enable_high_dpi = env("QT_ENABLE_HIGHDPI_SCALING");
  s.rounding_policy = env("QT_SCALE_FACTOR_ROUNDING_POLICY");
  s.resources = std::move(resources);
  return s;
}

std::optional<int> xft_dpi(std::string_view resources) {
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string_view value = trim(line.substr(colon + 1));
    int dpi = 0;
    const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // The first Xft.dpi line decides: if its value is malformed, later ones are not tried.
    if (error != std::errc() || at != value.data() + value.size() || dpi <= 0) return std::nullopt;
    return dpi;
  }
  return std::nullopt;
}

double toolkit_scale(const ToolkitScaleSettings& settings) {
  double screen = 1;
  // Only the text "0" turns density off; unset or anything else leaves it on.
  const bool density_scaling =
      !(settings.enable_high_dpi && trim(*settings.enable_high_dpi) == "0");
  if (density_scaling && settings.resources) {
    if (const auto dpi = xft_dpi(*settings.resources)) {
      screen = rounded(*dpi / kBaseDpi, settings.rounding_policy);
      // Rounding can reach zero: 72 dpi is 0.75, which Floor turns into 0.
      if (!(screen > 0)) screen = 1;
    }
  }
  // One factor for every screen, or a list of them (plain or named) of which the first counts:
  // an estimate, where the scale the UI publishes is exact.
  if (settings.screen_scale_factors) {
    std::string_view first = *settings.screen_scale_factors;
    first = first.substr(0, first.find_first_of(";,"));
    if (const std::size_t eq = first.find('='); eq != std::string_view::npos) {
      first = first.substr(eq + 1);
    }
    // Replaces the density factor instead of multiplying it: "A=1.5;B=2" gives 1.5 whatever
    // Xft.dpi says.
    if (const auto f = positive_number(first)) screen = *f;
  }
  double global = 1;
  if (settings.scale_factor) {
    if (const auto f = positive_number(*settings.scale_factor)) global = *f;
  }
  return screen * global;
}

}  // namespace vantorel::platform::linux_x11
