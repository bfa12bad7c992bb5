/*
 * Parses the arguments, then prints the build line, prints a picture's detections or hands over to
 * the normal start. Every failure, including a failed write to standard output, goes through one
 * reporter that writes to standard error and gives exit code 1.
 */
#include "startup/entry.h"

#include "startup/build_info.h"
#include "startup/image_report.h"

namespace vantorel::startup {

int run_entry(std::span<const std::string> args, const EntryContext& context) {
  auto report = [&](const Error& error) {
    context.write_stderr(error.full_text() + "\n");
    return 1;
  };
  auto command = parse_command_line(args, context.launch_sample);
  if (!command) return report(command.error());

  if (std::holds_alternative<PrintBuildInfo>(*command)) {
    if (auto written = context.write_stdout(build_line() + "\n"); !written) {
      return report(written.error());
    }
    return 0;
  }
  if (const auto* inspect = std::get_if<InspectPicture>(&*command)) {
    auto json = inspect_picture(inspect->picture, context.model);
    if (!json) return report(json.error());
    if (auto written = context.write_stdout(*json + "\n"); !written) {
      return report(written.error());
    }
    return 0;
  }
  // The options are moved out, so the command must not be read afterwards.
  context.normal_start(std::move(std::get<NormalStart>(*command).options));
  return 0;
}

}  // namespace vantorel::startup
