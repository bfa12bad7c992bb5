#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantorel::console {

// What the command line asks of the console at start (the normal start hands it over).
struct StartOptions {
  std::optional<std::filesystem::path> image;  // --image: a capture of this picture
  std::optional<std::string> target;           // --target: search a window whose title has it
  std::optional<std::filesystem::path> shots;  // --shots: accepted, nothing uses it yet
  bool demo = false;                           // --demo: the demonstration data

  friend bool operator==(const StartOptions&, const StartOptions&) = default;
};

}  // namespace vantorel::console
