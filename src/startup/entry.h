#pragma once

#include <functional>
#include <span>
#include <string>

#include "detector/model_source.h"
#include "startup/command_line.h"

namespace vantorel::startup {

// What `run_entry` needs from outside, so tests can run it in-process.
struct EntryContext {
  // Fails when the text could not be written in full.
  std::function<Result<void>(const std::string&)> write_stdout;
  std::function<void(const std::string&)> write_stderr;
  SampleLauncher launch_sample;
  detector::ModelSource model;
  // The normal start; returns when the application has quit.
  std::function<void(StartOptions)> normal_start;
};

// The program's entry after process set-up: reads the arguments (without the program path),
// runs a one-shot mode or the normal start, and returns the exit code. Errors go to standard
// error as one line, the message followed by its causes.
int run_entry(std::span<const std::string> args, const EntryContext& context);

}  // namespace vantorel::startup
