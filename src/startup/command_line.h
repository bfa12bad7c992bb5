#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/error.h"
#include "console/start_options.h"

namespace vantorel::startup {

// What the command line asks of the normal start, handed on to the console as it is: `--image`,
// `--target` (or the sample viewer's title), `--shots` (accepted, not acted on), `--demo`.
using StartOptions = console::StartOptions;

inline constexpr const char* kUsage =
    "用法：vantorel [--image 图片 | --inspect-image 图片 | --build-info | --demo | --target "
    "窗口标题 | --sample 图片 | --shots 目录]";

// The title text the sample viewer's window contains, which `--sample` makes the target.
inline constexpr const char* kSampleTarget = "验收样图";

// Outcomes of the pass over the arguments.
struct NormalStart {
  StartOptions options;
};
struct PrintBuildInfo {};
struct InspectPicture {
  std::filesystem::path picture;
};
using CommandLine = std::variant<NormalStart, PrintBuildInfo, InspectPicture>;

// Starts the sample viewer on a picture (the path exactly as given), without waiting for it.
using SampleLauncher = std::function<Result<void>(const std::string& picture)>;

// Reads the arguments (without the program path) in one pass, left to right. `--sample` starts
// the viewer at once through `launch_sample`; `--build-info` and `--inspect-image` end the pass
// where they stand. Errors: the usage text, or the launcher's error.
Result<CommandLine> parse_command_line(std::span<const std::string> args,
                                       const SampleLauncher& launch_sample);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace vantorel::startup
