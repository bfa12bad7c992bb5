#pragma once

// Key combinations that work anywhere on the desktop, whichever window has the focus. They are
// held only while registered; a combination that another program holds already is simply not
// available (the others still work), and nothing about it ends the program.

#include <chrono>
#include <functional>
#include <vector>

namespace vantorel::platform {

// One combination: a letter with Ctrl and Alt held. NumLock, CapsLock and ScrollLock do not
// matter.
struct GlobalHotkey {
  int id = 0;
  char letter = 0;  // 'a'..'z'
  friend bool operator==(const GlobalHotkey&, const GlobalHotkey&) = default;
};

// Called with the hotkey's id once per press: holding the keys down does not repeat it. Runs on
// the hotkeys' own thread, so it must not wait for anything.
using HotkeyHandler = std::function<void(int id)>;

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;

  // Asks for every hotkey to be registered (true) or released (false); returns at once.
  virtual void set_registered(bool registered) = 0;

  // Waits, at most `timeout`, until the last request has been carried out; false on time-out.
  virtual bool wait_settled(std::chrono::milliseconds timeout) = 0;

  // The ids of the hotkeys held now, as far as the requests carried out so far tell.
  virtual std::vector<int> registered_hotkeys() const = 0;
};

}  // namespace vantorel::platform
