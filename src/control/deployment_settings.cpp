/*
 * Looks up one named setting, first in the environment and then in a NAME=VALUE file that is read
 * afresh on each lookup that reaches it. Both sources pass the same UTF-8 check, and a value that
 * fails it is treated as missing.
 */
#include "control/deployment_settings.h"

#include <cstdint>
#include <cstdlib>

#include "platform/files.h"

namespace vantorel::control {
namespace {

std::optional<std::string> environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string deployment_file_path() {
  // A path set here wins even when empty; the lookup then finds no file and does not try the
  // default places.
  if (auto path = environment("VANTOREL_DEPLOYMENT_FILE")) return *path;
  if (auto config = environment("XDG_CONFIG_HOME"); config && !config->empty()) {
    return *config + "/vantorel/deployment.conf";
  }
  if (auto home = environment("HOME"); home && !home->empty()) {
    return *home + "/.config/vantorel/deployment.conf";
  }
  return {};
}

// A few settings fit in far less; the limit keeps a wrong path (a device, a huge log) from being
// read into memory.
constexpr std::size_t kMaxDeploymentFileBytes = 1024 * 1024;

std::optional<std::string> from_file(std::string_view name) {
  const std::string path = deployment_file_path();
  if (path.empty()) return std::nullopt;
  // A file that is missing or cannot be read holds no settings.
  auto text = platform::read_file_text(path, {.max_bytes = kMaxDeploymentFileBytes});
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without a further line end this was the last line, and an empty rest stops the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The name must match exactly, with no trimming, and a later line replaces an earlier one.
    // Only the first "=" splits, so "A=b=c" gives "b=c".
    if (line.substr(0, eq) == name) found = std::string(line.substr(eq + 1));
  }
  return found;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      point = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      point = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    // `i + extra` is the index of the sequence's last byte: a three-byte lead at index 0 needs a
    // size of at least 3.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
    // Indexed by `extra`: the smallest code point that needs that many continuation bytes. C0 AF
    // decodes to 0x2f, below 0x80, so it is refused as overlong.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (point < kMin[extra] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> deployment_setting(std::string_view name) {
  const std::string key(name);
  // An empty environment value counts as set and hides the file's value; one with bad UTF-8 falls
  // through to the file.
  if (auto value = environment(key); value && is_valid_utf8(*value)) return value;
  if (auto value = from_file(name); value && is_valid_utf8(*value)) return value;
  return std::nullopt;
}

}  // namespace vantorel::control
