#pragma once

// Global hotkeys on X11: passive key grabs on the root window, made and served by a thread of
// their own on a connection of their own.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "platform/global_hotkeys.h"

namespace vantorel::platform::linux_x11 {

// Connects to the display named by DISPLAY and starts the thread that grabs `hotkeys` while they
// are registered and calls `on_press` for each press (not for the events other clients send).
// Starts with nothing registered. Dropping the result releases the grabs and ends the thread.
Result<std::unique_ptr<GlobalHotkeys>> start_x11_hotkeys(std::vector<GlobalHotkey> hotkeys,
                                                         HotkeyHandler on_press);

// Every modifier mask a grab must be repeated with so that the locks' state does not matter: all
// combinations of the given lock masks (CapsLock's, NumLock's and ScrollLock's modifier bits; 0
// for a lock that no modifier carries), each once, starting with 0.
std::vector<unsigned> lock_mask_combinations(const std::vector<unsigned>& lock_masks);

}  // namespace vantorel::platform::linux_x11
