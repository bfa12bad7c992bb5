#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::control {

// The deployment's settings by name (VANTOREL_API_ORIGIN, VANTOREL_PAYLOAD_KEY, ...): the
// environment first, then the deployment file named by VANTOREL_DEPLOYMENT_FILE, else
// $XDG_CONFIG_HOME/vantorel/deployment.conf (~/.config when XDG_CONFIG_HOME is unset). The file
// holds NAME=VALUE lines; blank lines and lines starting with "#" are skipped. A value that is not
// valid UTF-8 counts as unset.
std::optional<std::string> deployment_setting(std::string_view name);

bool is_valid_utf8(std::string_view text);

}  // namespace vantorel::control
