#pragma once

// The notification-area icon as the console controller sees it: the icon, its menu and the three
// global hotkeys never act on the console themselves. Each click, menu choice and hotkey becomes a
// one-byte `TrayCommand` on the controller's command queue; in the other direction the controller
// hands the tray its status (tooltip, whether a round is tracked, docking style, panel hidden) and
// posts it messages (refresh the tooltip, hotkeys on or off, quit).
//
//   auto [commands, receiver] = platform::make_tray_command_queue();
//   tray_ = tray.start_tray(std::move(commands));        // false: no tray, `receiver` sees the end
//   tray.set_tray_status({.tooltip = "Vantorel · 记牌中 · 桌面", .active = true, ...});
//   tray.post_tray_message(platform::WM_TRAY_QUIT, 0);  // from the quit hook
//
// Nothing here waits for the tray: every operation returns at once, from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "base/async_queue.h"

namespace vantorel::platform {

// What the user asked for through the tray. The value 5 is never sent.
enum class TrayCommand : std::uint8_t {
  DockSide = 0,        // menu "侧边吸附"
  DockEdge = 1,        // menu "上下吸附"
  DockCorner = 2,      // menu "角落悬浮"
  ShowConsole = 3,     // a left click on the icon; menu "显示控制台"
  TogglePanel = 4,     // Ctrl+Alt+H; menu "隐藏记牌面板" / "显示记牌面板"
  ResetRound = 6,      // Ctrl+Alt+R; menu "重新记牌"
  EndTracking = 7,     // menu "结束记牌"
  Quit = 8,            // menu "退出"
  ToggleRackOnly = 9,  // Ctrl+Alt+M
};

// The queue from the tray to the controller: unbounded, so a send never waits and never fails
// while the controller listens; once the controller has gone a command is dropped.
using TrayCommandSender = QueueSender<TrayCommand>;
using TrayCommandReceiver = QueueReceiver<TrayCommand>;
inline Queue<TrayCommand> make_tray_command_queue() { return unbounded_queue<TrayCommand>(); }

// What the tray shows. Initially: no tooltip (the icon then says "Vantorel"), not tracking,
// panel shown, no docking style.
struct TrayStatus {
  // UTF-8; the icon shows at most its first 127 UTF-16 units.
  std::string tooltip{};
  // A round is tracked (or a demonstration panel is open): the hotkeys and the round's menu items
  // work only then.
  bool active = false;
  bool panel_hidden = false;
  // The panel's docking style as its byte: 0 side, 1 edge, 2 corner; none checks no docking item.
  std::optional<std::uint8_t> dock_mode{};

  friend bool operator==(const TrayStatus&, const TrayStatus&) = default;
};

// Messages the controller may post to the tray (`post_tray_message`), with the numbers the
// program has always used for them.
inline constexpr std::uint32_t WM_TRAY_ICON = 0x8001;  // the icon's own callback; ignored if posted
// wparam 1 registers the hotkeys, any other value releases them.
inline constexpr std::uint32_t WM_TRAY_HOTKEYS = 0x8002;
// Removes the icon and ends the tray; later posts have no effect.
inline constexpr std::uint32_t WM_TRAY_QUIT = 0x8003;
// Shows the stored status again (tooltip and menu).
inline constexpr std::uint32_t WM_TRAY_TOOLTIP = 0x8004;

class TrayPort {
 public:
  virtual ~TrayPort() = default;

  // Called once, when the controller is built. The first call in a process installs the tray with
  // `commands` and answers whether a tray now exists; every later call drops `commands` and
  // answers false, even after the tray has quit. When false, the sender is gone, so the
  // controller's receiver sees the queue end and no command ever arrives.
  virtual bool start_tray(TrayCommandSender commands) = 0;

  // Stores the status, then posts WM_TRAY_TOOLTIP and, when `active` changed, WM_TRAY_HOTKEYS
  // with the new value. Does nothing before `start_tray`.
  virtual void set_tray_status(TrayStatus status) = 0;

  // Hands the message to the tray, which handles it later, in its own turn; does nothing while no
  // tray exists (before it is up, or after it quit).
  virtual void post_tray_message(std::uint32_t message, std::uintptr_t wparam) = 0;
};

}  // namespace vantorel::platform
