/*
 * Starting a tray claims the object for good, then builds a window around a shared record holding
 * the command sender and the status. On the UI thread this happens at once; elsewhere it is queued
 * to that thread and the call returns true immediately. Status updates and messages from other
 * threads reach the window only through the published record, and do nothing before it is
 * published.
 */
#include "tray/qt_tray.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

#include "platform/linux/x11_hotkeys.h"
#include "tray/tray_shared.h"

namespace vantorel::tray {

QtTray::QtTray(QtTrayOptions options) : options_(std::move(options)) {
  if (!options_.start_hotkeys) options_.start_hotkeys = platform::linux_x11::start_x11_hotkeys;
}

QtTray::~QtTray() = default;

void QtTray::publish(std::shared_ptr<TrayShared> shared) {
  owner_ = std::move(shared);
  // The release store pairs with the acquire loads below, so a thread that sees the pointer also
  // sees the finished record; `owner_` keeps it alive.
  shared_.store(owner_.get(), std::memory_order_release);
}

bool QtTray::start_tray(platform::TrayCommandSender commands) {
  bool expected = false;
  // A tray exists or existed in this process: the sender is dropped on return.
  if (!claimed_.compare_exchange_strong(expected, true)) return false;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The claim stays taken, so a later call fails too.
  if (app == nullptr) return false;

  auto shared = std::make_shared<TrayShared>(std::move(commands));
  if (QThread::currentThread() != app->thread()) {
    publish(shared);
    QMetaObject::invokeMethod(
        app,
        [shared, start_hotkeys = options_.start_hotkeys] {
          auto* window = new TrayWindow(shared, start_hotkeys);
          shared->attach(window);
          window->apply_status();
        },
        Qt::QueuedConnection);
    return true;
  }

  auto window = std::make_unique<TrayWindow>(shared, options_.start_hotkeys);
  // Returning here destroys the window and leaves `shared_` null, so later statuses and messages
  // are ignored.
  if (!window->host_available() && !window->hotkeys_available()) return false;
  shared->attach(window.get());
  publish(shared);
  // The status stored so far is empty, but a controller on another thread may already have set
  // one.
  window.release()->apply_status();
  return true;
}

void QtTray::set_tray_status(platform::TrayStatus status) {
  if (TrayShared* shared = shared_.load(std::memory_order_acquire)) {
    shared->set_status(std::move(status));
  }
}

void QtTray::post_tray_message(std::uint32_t message, std::uintptr_t wparam) {
  if (TrayShared* shared = shared_.load(std::memory_order_acquire)) shared->post(message, wparam);
}

platform::TrayPort& process_tray() {
  static QtTray* const tray = new QtTray();
  return *tray;
}

}  // namespace vantorel::tray
