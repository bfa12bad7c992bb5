#pragma once

#include <optional>
#include <string_view>

namespace vantorel::ui {

// Whether animations run, as the user wants it: the environment variable VANTOREL_ANIMATIONS
// ("0", "off", "false" or "1", "on", "true") decides when set, else the desktop's animation
// setting, else they run. Read once per process.
bool user_wants_animations();

// The value of VANTOREL_ANIMATIONS, when it is one of the accepted words.
std::optional<bool> parse_animations_setting(std::string_view value);

}  // namespace vantorel::ui
