#pragma once

// Input the way a user makes it, for display tests: XTest key presses and pointer clicks on a
// connection of the test's own (events the X server treats as real, unlike sent events), the
// keyboard's lock state, a key combination held by another X client, and a changed keyboard
// mapping that is put back at the end.
//
//   XInput input;
//   ASSERT_TRUE(input.ok()) << input.failure();
//   input.set_locks({.num_lock = true});
//   input.chord({"Control_L", "Alt_L", "h"});   // presses in order, releases in reverse

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test_support {

struct LockState {
  bool num_lock = false;
  bool caps_lock = false;
};

class XInput {
 public:
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool ok() const;
  const std::string& failure() const { return failure_; }

  // Keys are keysym names ("Control_L", "h", "Escape", "Return", "Up"); false for an unknown name
  // or a key the keyboard lacks. Each call waits until the server has taken the events.
  bool press(const std::string& key);
  bool release(const std::string& key);
  // Presses the keys in order, then releases them in reverse order.
  bool chord(const std::vector<std::string>& keys);
  // Holds the key down for `duration` with the server's auto-repeat made fast (a short delay and
  // rate), so that the server repeats it many times meanwhile, then puts the old rate back.
  bool hold_repeating(const std::string& key, std::chrono::milliseconds duration);
  // Presses the key of this key code (whatever it means in the current mapping), with the named
  // keys held around it.
  bool chord_code(const std::vector<std::string>& held, int key_code);

  // Locks or unlocks NumLock and CapsLock (as their keys would); false when the keyboard has no
  // NumLock modifier.
  bool set_locks(LockState locks);

  // Moves the pointer and clicks button 1 (left), 2 (middle) or 3 (right) there.
  bool click(int x, int y, int button);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string failure_;
};

// Another X client that grabs Ctrl+Alt+<letter> on the root window (no lock modifiers), as a
// program that took the combination first would; the grab ends with the object.
class ForeignKeyGrab {
 public:
  explicit ForeignKeyGrab(char letter);
  ~ForeignKeyGrab();
  ForeignKeyGrab(const ForeignKeyGrab&) = delete;
  ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;

  // Whether the grab was granted (false when someone else holds the combination).
  bool held() const { return held_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool held_ = false;
};

// Whether a new client could grab Ctrl+Alt+<letter> right now, with and without NumLock, that is
// whether nobody holds it (the probe's grab is released at once).
bool key_combination_free(char letter);

// Gives the letter's keysym to an unused key code for the object's lifetime, takes it from the
// key code that had it, and puts the old mapping back at the end (the server then tells every
// client the mapping changed).
class MovedKey {
 public:
  explicit MovedKey(char letter);
  ~MovedKey();
  MovedKey(const MovedKey&) = delete;
  MovedKey& operator=(const MovedKey&) = delete;

  bool ok() const { return new_code_ != 0; }
  int old_code() const { return old_code_; }
  int new_code() const { return new_code_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int old_code_ = 0;
  int new_code_ = 0;
};

}  // namespace vantorel::test_support
