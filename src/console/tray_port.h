#pragma once

// The notification-area icon as the controller sees it. The icon, its menu and the three global
// hotkeys never act on the console themselves: each becomes a one-byte `TrayCommand` on the
// controller's command queue. In the other direction the controller hands the tray its status and
// posts it messages. Nothing here waits for the tray.

#include <cstdint>
#include <optional>
#include <string>

#include "base/async_queue.h"

namespace vantorel::console {

// What the user asked for through the tray. The value 5 is never sent.
enum class TrayCommand : std::uint8_t {
  DockSide = 0,
  DockEdge = 1,
  DockCorner = 2,
  ShowConsole = 3,
  TogglePanel = 4,  // Ctrl+Alt+H
  ResetRound = 6,   // Ctrl+Alt+R
  EndTracking = 7,
  Quit = 8,
  ToggleRackOnly = 9,  // Ctrl+Alt+M
};

// Unbounded: a send never waits; once the controller is gone a command is dropped.
using TrayCommandSender = QueueSender<TrayCommand>;
using TrayCommandReceiver = QueueReceiver<TrayCommand>;
inline Queue<TrayCommand> make_tray_command_queue() { return unbounded_queue<TrayCommand>(); }

// What the tray shows.
struct TrayStatus {
  std::string tooltip;
  // A round is tracked (or a demonstration panel is open): the hotkeys work only then.
  bool active = false;
  bool panel_hidden = false;
  // The panel's docking style as its byte: 0 side, 1 edge, 2 corner.
  std::optional<std::uint8_t> dock_mode;

  friend bool operator==(const TrayStatus&, const TrayStatus&) = default;
};

// Removes the icon and ends the tray; later posts have no effect.
inline constexpr std::uint32_t WM_TRAY_QUIT = 0x8003;

class TrayPort {
 public:
  virtual ~TrayPort() = default;
  // The first call in a process installs the tray with `commands` and answers true; every later
  // call drops `commands` and answers false.
  virtual bool start_tray(TrayCommandSender commands) = 0;
  // Stores the status and refreshes the icon; does nothing before `start_tray`.
  virtual void set_tray_status(TrayStatus status) = 0;
  // Does nothing while no tray exists.
  virtual void post_tray_message(std::uint32_t message, std::uintptr_t wparam) = 0;
};

}  // namespace vantorel::console
