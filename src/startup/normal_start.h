#pragma once

// The windowed application: what `main` does when the command line asks for no one-shot mode.

#include "startup/command_line.h"

namespace vantorel::startup {

// Creates the UI application with the program's icons as its asset source, runs it with the
// console's start closure (the real tray, capture, account service, tracking sessions, prefs and
// overlay windows), and returns once the application has quit. SIGINT and SIGTERM quit the way
// the tray's "退出" does.
void run_normal_start(StartOptions options);

}  // namespace vantorel::startup
