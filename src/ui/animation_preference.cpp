/*
 * Decides once whether animations run, asking the environment first, then the desktop, and
 * otherwise answering yes.
 */
#include "ui/animation_preference.h"

#include "platform/desktop_preferences.h"

#include <cstdlib>

namespace vantorel::ui {

std::optional<bool> parse_animations_setting(std::string_view v) {
  if (v == "0" || v == "off" || v == "false" || v == "no") return false;
  if (v == "1" || v == "on" || v == "true" || v == "yes") return true;
  return std::nullopt;
}

bool user_wants_animations() {
  static const bool wanted = [] {
    // An unknown word such as "OFF" counts as unset and falls through to the desktop's setting.
    if (const char* env = std::getenv("VANTOREL_ANIMATIONS"))
      if (auto v = parse_animations_setting(env)) return *v;
    return platform::desktop_animations_enabled().value_or(true);
  }();
  return wanted;
}

}  // namespace vantorel::ui
