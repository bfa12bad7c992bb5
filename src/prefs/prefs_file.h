#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "prefs/prefs.h"

namespace vantorel::prefs {

// Where prefs.json lives: $LOCALAPPDATA/Vantorel/prefs.json when LOCALAPPDATA is set to an
// absolute path; otherwise the XDG data folder ($XDG_DATA_HOME when absolute, else
// $HOME/.local/share) stands in. Nothing when no usable folder is named.
std::optional<std::filesystem::path> prefs_path();

// Reads the file form strictly: the top level is an object, absent keys take their defaults,
// unknown keys are skipped, a repeated key of a record, a value of the wrong type or anything
// after the value but white space fails. A float takes any number, one beyond a double's range
// as an infinity of its sign. The record is returned as read (no version rule, no normalising).
Result<Prefs> parse_prefs(std::string_view text);

// parse_prefs followed by the version rule and `Prefs::normalize`.
Result<Prefs> read_prefs(std::string_view text);

// The normalised defaults that loading falls back to.
Prefs fallback_prefs();

// Loads `file`. A missing file gives the fallback silently. A file that exists but cannot be read
// or parsed also gives the fallback, but is first renamed aside (prefs.json.unreadable-<time>) so
// the next save cannot destroy it, and one line on standard error says so.
Prefs load_prefs_file(const std::filesystem::path& file);

// The file's bytes: pretty JSON, every key in field order, no line end after the final "}".
std::string serialize_prefs(const Prefs& prefs);

// Writes `file` durably (platform::replace_file): creates its folder, writes prefs.json.tmp,
// flushes it to disk, renames it over `file` and flushes the folder. The previous file stays
// intact on every failure.
Result<void> save_prefs_file(const Prefs& prefs, const std::filesystem::path& file);

}  // namespace vantorel::prefs
