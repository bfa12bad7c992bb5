#pragma once

// A tray of the tests' own making for the console controller's tests: it records every call the
// controller makes, and lets a test act as the user clicking the icon or pressing a hotkey by
// pushing commands onto the controller's queue. Safe to use from several threads.
//
//   platform::testing::FakeTray tray;
//   Console console(..., tray);                 // calls tray.start_tray(sender)
//   tray.push(platform::TrayCommand::TogglePanel);
//   EXPECT_TRUE(tray.last_status()->panel_hidden);
//   EXPECT_TRUE(tray.quit_posted());

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/tray.h"

namespace vantorel::platform::testing {

class FakeTray final : public TrayPort {
 public:
  struct Post {
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    friend bool operator==(const Post&, const Post&) = default;
  };

  // `tray_available` is what the first `start_tray` answers (false: a desktop where no tray can
  // exist). Every later call answers false, as the real tray does.
  explicit FakeTray(bool tray_available = true) : tray_available_(tray_available) {}

  bool start_tray(TrayCommandSender commands) override {
    std::lock_guard lock(mutex_);
    ++start_calls_;
    if (start_calls_ > 1 || !tray_available_) return false;  // the sender is dropped here
    commands_ = std::move(commands);
    return true;
  }

  void set_tray_status(TrayStatus status) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(std::move(status));
  }

  void post_tray_message(std::uint32_t message, std::uintptr_t wparam) override {
    std::lock_guard lock(mutex_);
    posts_.push_back({message, wparam});
    if (message == WM_TRAY_QUIT && commands_) {
      // The icon is gone and the hotkeys are released: nothing more comes from the tray.
      commands_.reset();
    }
  }

  // What a click, a menu choice or a hotkey of the user sends. False when no tray holds the
  // controller's queue (not started, refused, quit) or the controller no longer listens.
  bool push(TrayCommand command) {
    std::lock_guard lock(mutex_);
    return commands_ && commands_->try_send(command) == SendStatus::sent;
  }

  // Whether the tray holds the controller's queue now.
  bool started() const {
    std::lock_guard lock(mutex_);
    return commands_.has_value();
  }
  std::size_t start_calls() const {
    std::lock_guard lock(mutex_);
    return start_calls_;
  }
  // Every status the controller handed over, oldest first.
  std::vector<TrayStatus> statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  std::optional<TrayStatus> last_status() const {
    std::lock_guard lock(mutex_);
    if (statuses_.empty()) return std::nullopt;
    return statuses_.back();
  }
  // The messages the controller posted itself, oldest first (not those a status change implies).
  std::vector<Post> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  bool quit_posted() const {
    std::lock_guard lock(mutex_);
    for (const Post& post : posts_) {
      if (post.message == WM_TRAY_QUIT) return true;
    }
    return false;
  }
  // Whether the real tray would hold the hotkeys now: the last status was active and the tray
  // has not quit.
  bool hotkeys_registered() const {
    std::lock_guard lock(mutex_);
    return commands_ && !statuses_.empty() && statuses_.back().active;
  }
  // Forgets the statuses and posts recorded so far (the tray itself stays as it is).
  void clear_records() {
    std::lock_guard lock(mutex_);
    statuses_.clear();
    posts_.clear();
  }

 private:
  mutable std::mutex mutex_;
  bool tray_available_;
  std::size_t start_calls_ = 0;
  std::optional<TrayCommandSender> commands_;
  std::vector<TrayStatus> statuses_;
  std::vector<Post> posts_;
};

}  // namespace vantorel::platform::testing
