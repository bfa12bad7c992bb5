#pragma once

// Process-wide set-up of Xlib. Kept free of X11 headers so `main` in any layer may call it.

namespace vantorel::platform::linux_x11 {

// Makes Xlib safe for use from several threads and installs the process-wide error handlers.
// Must be the first Xlib call of the process: call it first thing in `main`. Calling it again
// does nothing.
void init_threads();

// Installs the process-wide handlers that turn X protocol errors into values instead of the
// default handler's exit (windows of other programs vanish at any moment). `init_threads`
// installs them, and so does every connection of ours as it opens. Qt replaces them when its
// application object connects: call this again right after creating the application.
void install_error_handlers();

}  // namespace vantorel::platform::linux_x11
