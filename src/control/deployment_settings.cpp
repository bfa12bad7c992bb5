#include "control/deployment_settings.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace vantorel::control {
namespace {

std::optional<std::string> environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string deployment_file_path() {
  if (auto path = environment("VANTOREL_DEPLOYMENT_FILE")) return *path;
  if (auto config = environment("XDG_CONFIG_HOME"); config && !config->empty()) {
    return *config + "/vantorel/deployment.conf";
  }
  if (auto home = environment("HOME"); home && !home->empty()) {
    return *home + "/.config/vantorel/deployment.conf";
  }
  return {};
}

std::optional<std::string> from_file(std::string_view name) {
  const std::string path = deployment_file_path();
  if (path.empty()) return std::nullopt;
  std::ifstream file(path);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (std::string_view(line).substr(0, eq) == name) found = line.substr(eq + 1);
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
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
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
  if (auto value = environment(key); value && is_valid_utf8(*value)) return value;
  if (auto value = from_file(name); value && is_valid_utf8(*value)) return value;
  return std::nullopt;
}

}  // namespace vantorel::control
