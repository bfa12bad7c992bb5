/*
 * Turns the arguments into one of three outcomes in a single left-to-right pass, collecting
 * options until the end or until an argument decides the result. Order matters: a one-shot mode
 * returns before later arguments are read, and the sample viewer is launched during the pass, so a
 * later error does not undo it.
 */
#include "startup/command_line.h"

#include <cstdint>

namespace vantorel::startup {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      // `min` is the smallest code point that needs this length; a smaller result is an overlong
      // form.
      length = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<std::uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

Result<CommandLine> parse_command_line(std::span<const std::string> args,
                                       const SampleLauncher& launch_sample) {
  StartOptions options;
  auto usage = [] { return fail(kUsage); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_next = i + 1 < args.size();
    if (!is_valid_utf8(arg)) return usage();
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--image") {
      if (!has_next) return usage();
      // Stepping over the value here means the UTF-8 check above never sees it, so a path may hold
      // arbitrary bytes.
      options.image = std::filesystem::path(args[++i]);
    } else if (arg == "--target") {
      // The value is whatever follows, even a text that looks like an option.
      if (has_next && is_valid_utf8(args[i + 1])) {
        options.target = args[i + 1];
      } else {
        // A missing or malformed value clears an earlier target instead of failing.
        options.target.reset();
      }
      if (has_next) ++i;
    } else if (arg == "--shots") {
      if (has_next) {
        options.shots = std::filesystem::path(args[++i]);
      } else {
        options.shots.reset();
      }
    } else if (arg == "--sample") {
      if (!has_next) return usage();
      const std::string& picture = args[++i];
      if (auto launched = launch_sample(picture); !launched) return fail(launched.error());
      // A target given earlier is kept; a later `--target` still replaces or clears this one.
      if (!options.target) options.target = kSampleTarget;
    } else if (arg == "--build-info") {
      return CommandLine(PrintBuildInfo{});
    } else if (arg == "--inspect-image") {
      if (!has_next) return usage();
      return CommandLine(InspectPicture{std::filesystem::path(args[i + 1])});
    } else {
      return usage();
    }
  }
  return CommandLine(NormalStart{std::move(options)});
}

}  // namespace vantorel::startup
