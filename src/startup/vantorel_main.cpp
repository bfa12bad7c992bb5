// The process entry of vantorel.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "detector/model_source.h"
#include "platform/linux/x11_init.h"
#include "startup/entry.h"
#include "startup/normal_start.h"
#include "startup/sample_viewer_launcher.h"

namespace {

vantorel::Result<void> write_all(std::FILE* stream, const std::string& text) {
  // A short write counts as a failure, and the flush brings out errors that buffering would
  // otherwise hold back until later.
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
    // errno can still be 0 here, so EIO stands in and the error never carries a code that means
    // success.
    return vantorel::fail(vantorel::Error::from_errno(errno != 0 ? errno : EIO));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Xlib must be made thread-safe before any other Xlib call anywhere in the process.
  vantorel::platform::linux_x11::init_threads();

  std::vector<std::string> args(argv + 1, argv + argc);
  vantorel::startup::EntryContext context;
  context.write_stdout = [](const std::string& text) { return write_all(stdout, text); };
  // The result is dropped here, while the stdout writer hands its result back to the entry code.
  context.write_stderr = [](const std::string& text) { (void)write_all(stderr, text); };
  context.launch_sample = vantorel::startup::launch_sample_viewer;
  context.model = vantorel::detector::default_model_source();
  context.normal_start = vantorel::startup::run_normal_start;
  return vantorel::startup::run_entry(args, context);
}
