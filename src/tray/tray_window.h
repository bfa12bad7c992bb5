#pragma once

// The tray's objects on the UI thread: the notification-area icon (Qt speaks StatusNotifierItem
// over D-Bus where a host listens, and the XEmbed system tray otherwise), its menu, and the
// global hotkeys. Messages posted from any thread are handled here, in order, one event-loop turn
// later.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/global_hotkeys.h"
#include "tray/tray_shared.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vantorel::tray {

using HotkeyStarter = std::function<Result<std::unique_ptr<platform::GlobalHotkeys>>(
    std::vector<platform::GlobalHotkey>, platform::HotkeyHandler)>;

class TrayWindow final : public QObject, public TrayMessageSink {
 public:
  // Creates the icon (shown at once where a tray host exists) and its menu, and starts the
  // hotkeys with nothing registered. Call on the UI thread; the object is a child of the
  // application object.
  TrayWindow(std::shared_ptr<TrayShared> shared, const HotkeyStarter& start_hotkeys);
  ~TrayWindow() override;
  TrayWindow(const TrayWindow&) = delete;
  TrayWindow& operator=(const TrayWindow&) = delete;

  // From any thread.
  void post(std::uint32_t message, std::uintptr_t wparam) override;

  // Shows the stored status: tooltip and menu, and the hotkeys registered when it is active.
  // The objects come into being after the controller may have stored a status; this makes sure
  // it is not lost.
  void apply_status();

  // Whether a tray host could show the icon when it was created.
  bool host_available() const { return host_available_; }
  bool hotkeys_available() const { return hotkeys_ != nullptr; }

  // Removes the icon, releases the hotkeys and detaches from the shared record, so that later
  // posts do nothing; the object deletes itself in a later turn.
  void quit();

 private:
  void handle(std::uint32_t message, std::uintptr_t wparam);
  void refresh();
  void choose(int item);

  std::shared_ptr<TrayShared> shared_;
  QSystemTrayIcon* icon_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  std::vector<std::pair<int, QAction*>> actions_;
  std::unique_ptr<platform::GlobalHotkeys> hotkeys_;
  bool host_available_ = false;
  bool quit_ = false;
};

}  // namespace vantorel::tray
