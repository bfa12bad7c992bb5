/*
 * Derives the build number from the version text compiled into the program and renders both as one
 * JSON line. The number is always computed from the text, so the two cannot disagree within a
 * build.
 */
#include "startup/build_info.h"

#include <charconv>

#include "base/json_value.h"
#include "base/json_writer.h"

#ifndef VANTOREL_VERSION_TEXT
#error "the build passes VANTOREL_VERSION_TEXT"
#endif

namespace vantorel::startup {

// The view points at a string literal, so it stays valid for the whole run.
std::string_view version_text() { return VANTOREL_VERSION_TEXT; }

std::int64_t build_number(std::string_view version) {
  const auto dot = version.rfind('.');
  std::string_view part = dot == std::string_view::npos ? version : version.substr(dot + 1);
  bool negative = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
  }
  // Parse the magnitude as unsigned so that the most negative value still fits.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), magnitude);
  // Only digits are left here, so a failure means the number exceeds 64 bits.
  if (ec != std::errc() || end != part.data() + part.size()) return 0;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (!negative) return magnitude > kMax ? 0 : static_cast<std::int64_t>(magnitude);
  if (magnitude > kMax + 1) return 0;
  // 2^63 has no positive signed counterpart to negate, so INT64_MIN is returned directly.
  return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

std::int64_t build_number() { return build_number(version_text()); }

std::string build_line() {
  return json::write_compact(json::Value::object({
      {"version", std::string(version_text())},
      {"version_code", build_number()},
  }));
}

}  // namespace vantorel::startup
