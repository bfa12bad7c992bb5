#pragma once

// The folders the program keeps its files in, by the platform's rules.

#include <filesystem>
#include <optional>

namespace vantorel::platform {

// The folder for the user's own data of local programs: $LOCALAPPDATA when it is set to an
// absolute path; otherwise the XDG data folder stands in: $XDG_DATA_HOME when absolute, else
// $HOME/.local/share (HOME absolute). Nothing when no usable folder is named. A relative value is
// never used: it would put the files wherever the program happens to be started.
std::optional<std::filesystem::path> local_data_folder();

// The folder for temporary files: $TEMP when set to an absolute path, else $TMPDIR when absolute,
// else /tmp.
std::filesystem::path temporary_folder();

// The folder that holds the running program's executable; nothing when it cannot be found.
std::optional<std::filesystem::path> executable_folder();

}  // namespace vantorel::platform
