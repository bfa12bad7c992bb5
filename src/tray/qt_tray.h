#pragma once

// The tray port on Qt: the icon, its menu and the hotkeys live on the UI thread (Qt's tray icon
// must), behind the same command queue and status record a tray thread of its own would have.

#include <atomic>
#include <memory>

#include "platform/tray.h"
#include "tray/tray_window.h"

namespace vantorel::tray {

class TrayShared;

struct QtTrayOptions {
  // Starts the global hotkeys; the X11 ones when empty. A failure leaves the tray without
  // hotkeys (said once on standard error).
  HotkeyStarter start_hotkeys;
};

class QtTray final : public platform::TrayPort {
 public:
  explicit QtTray(QtTrayOptions options = {});
  ~QtTray() override;
  QtTray(const QtTray&) = delete;
  QtTray& operator=(const QtTray&) = delete;

  // Needs the Qt Widgets application. On the UI thread the tray objects are made at once; from
  // another thread they are made in the UI thread's next turn. The answer is true when a tray host
  // can show the icon now or the hotkeys work: without either (no X server, no tray host) nothing
  // of the tray could ever act, so it is taken down again and the sender dropped.
  bool start_tray(platform::TrayCommandSender commands) override;
  void set_tray_status(platform::TrayStatus status) override;
  void post_tray_message(std::uint32_t message, std::uintptr_t wparam) override;

 private:
  void publish(std::shared_ptr<TrayShared> shared);

  QtTrayOptions options_;
  std::atomic<bool> claimed_{false};
  std::shared_ptr<TrayShared> owner_;
  // Set once, after `owner_`; read without a lock.
  std::atomic<TrayShared*> shared_{nullptr};
};

// The process's one tray, for the program to hand to the console controller. Never destroyed:
// its objects outlive every static.
platform::TrayPort& process_tray();

}  // namespace vantorel::tray
