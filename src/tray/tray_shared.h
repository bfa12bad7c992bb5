#pragma once

// The tray's process-wide record, shared by the controller's thread, the tray objects on the UI
// thread and the hotkeys' thread: the controller's command queue, the status under one lock, and
// the tray objects that messages go to under another. The two locks are never held together.

#include <cstdint>
#include <mutex>

#include "platform/tray.h"

namespace vantorel::tray {

// Where posted messages go: the tray objects, which handle them later on the UI thread.
class TrayMessageSink {
 public:
  virtual ~TrayMessageSink() = default;
  // Queues the message and returns; never calls back into the `TrayShared`.
  virtual void post(std::uint32_t message, std::uintptr_t wparam) = 0;
};

class TrayShared {
 public:
  explicit TrayShared(platform::TrayCommandSender commands) : commands_(std::move(commands)) {}
  TrayShared(const TrayShared&) = delete;
  TrayShared& operator=(const TrayShared&) = delete;

  // Puts the command on the controller's queue without waiting. When the controller has gone
  // (the queue is closed) the command is dropped.
  void send(platform::TrayCommand command) { commands_.try_send(command); }

  platform::TrayStatus status() const {
    std::lock_guard lock(status_mutex_);
    return status_;
  }

  // Stores the status; then, with the status lock released, posts WM_TRAY_TOOLTIP and, when
  // `active` changed, WM_TRAY_HOTKEYS with its new value.
  void set_status(platform::TrayStatus status) {
    bool was_active = false;
    bool active = false;
    {
      std::lock_guard lock(status_mutex_);
      was_active = status_.active;
      active = status.active;
      status_ = std::move(status);
    }
    post(platform::WM_TRAY_TOOLTIP, 0);
    if (active != was_active) post(platform::WM_TRAY_HOTKEYS, active ? 1 : 0);
  }

  // Hands the message to the tray objects; nothing happens while there are none.
  void post(std::uint32_t message, std::uintptr_t wparam) {
    std::lock_guard lock(sink_mutex_);
    if (sink_ != nullptr) sink_->post(message, wparam);
  }

  void attach(TrayMessageSink* sink) {
    std::lock_guard lock(sink_mutex_);
    sink_ = sink;
  }
  // Detaches `sink` if it is the one attached: from then on posts do nothing.
  void detach(const TrayMessageSink* sink) {
    std::lock_guard lock(sink_mutex_);
    if (sink_ == sink) sink_ = nullptr;
  }

 private:
  platform::TrayCommandSender commands_;
  mutable std::mutex status_mutex_;
  platform::TrayStatus status_;
  std::mutex sink_mutex_;
  TrayMessageSink* sink_ = nullptr;
};

}  // namespace vantorel::tray
