#pragma once

// Global hotkeys of the tests' own making: registration is carried out at once, and a test
// presses a hotkey by its id as the user would press its keys (the handler runs on the caller's
// thread). A hotkey can be marked as held by another program.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/global_hotkeys.h"

namespace vantorel::platform::testing {

// What a test sees of the fake once the code under test owns it.
struct FakeHotkeysState {
  std::mutex mutex;
  std::vector<GlobalHotkey> hotkeys;
  std::vector<int> taken_elsewhere;  // ids another program holds
  std::vector<bool> requests;        // every set_registered, oldest first
  bool registered = false;
  bool destroyed = false;
  HotkeyHandler on_press;

  // Presses the hotkey; false when it is not held by us now (nothing happens then).
  bool press(int id) {
    HotkeyHandler handler;
    {
      std::lock_guard lock(mutex);
      if (!holds(id)) return false;
      handler = on_press;
    }
    if (handler) handler(id);
    return true;
  }

  bool holds(int id) const {
    const bool known = std::any_of(hotkeys.begin(), hotkeys.end(),
                                   [id](const GlobalHotkey& h) { return h.id == id; });
    const bool taken =
        std::find(taken_elsewhere.begin(), taken_elsewhere.end(), id) != taken_elsewhere.end();
    return registered && !destroyed && known && !taken;
  }
};

class FakeGlobalHotkeys final : public GlobalHotkeys {
 public:
  FakeGlobalHotkeys(std::shared_ptr<FakeHotkeysState> state, std::vector<GlobalHotkey> hotkeys,
                    HotkeyHandler on_press)
      : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    state_->hotkeys = std::move(hotkeys);
    state_->on_press = std::move(on_press);
    state_->destroyed = false;
  }
  ~FakeGlobalHotkeys() override {
    std::lock_guard lock(state_->mutex);
    state_->registered = false;
    state_->destroyed = true;
    state_->on_press = nullptr;
  }

  void set_registered(bool registered) override {
    std::lock_guard lock(state_->mutex);
    state_->requests.push_back(registered);
    state_->registered = registered;
  }
  bool wait_settled(std::chrono::milliseconds) override { return true; }
  std::vector<int> registered_hotkeys() const override {
    std::lock_guard lock(state_->mutex);
    std::vector<int> ids;
    for (const GlobalHotkey& h : state_->hotkeys) {
      if (state_->holds(h.id)) ids.push_back(h.id);
    }
    return ids;
  }

 private:
  std::shared_ptr<FakeHotkeysState> state_;
};

}  // namespace vantorel::platform::testing
