#pragma once

// The records the controller keeps besides plain values: a running round's channel ends, the two
// overlay windows with their threads' handles, the tray guard, and the keys of its caches and
// menus.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai_overlay/strip_shared.h"
#include "base/async_queue.h"
#include "base/done_queue.h"
#include "base/latest_value_channel.h"
#include "capture/window_candidate.h"
#include "console/overlay_ports.h"
#include "panel/dock_shared.h"
#include "platform/tray.h"
#include "tracking/round.h"
#include "ui/window_options.h"

namespace vantorel::console {

class Console;

// The controller's ends of a running round's channels. Releasing it first sets the stop channel
// to true, so dropping the handle always asks the session to stop, then closes the ends.
class RoundHandle {
 public:
  RoundHandle(tracking::RoundHandle channels, std::uint64_t serial)
      : observations(std::move(channels.observations)),
        resets(std::move(channels.resets)),
        stop(std::move(channels.stop)),
        done(std::move(channels.done)),
        serial(serial) {}
  RoundHandle(RoundHandle&&) = default;
  RoundHandle& operator=(RoundHandle&&) = delete;
  ~RoundHandle() { stop.send(true); }

  LatestValueSender<std::optional<tracking::EncodedObservation>> observations;
  QueueSender<tracking::ResetRequest> resets;
  LatestValueSender<bool> stop;
  // Taken by the quit hook, which waits for the session's end on it.
  std::optional<DoneReceiver> done;
  // Which start made this round: events of an older round's pump never touch it.
  std::uint64_t serial = 0;
};

// A dock or follow thread's handles; releasing them sets the thread's stop flag.
template <class Shared>
struct ThreadLink {
  ThreadLink(std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<bool>> stop)
      : shared(std::move(shared)), stop(std::move(stop)) {}
  ThreadLink(ThreadLink&&) = default;
  ThreadLink& operator=(ThreadLink&&) = delete;
  ~ThreadLink() {
    if (stop) stop->store(true);
  }
  std::shared_ptr<Shared> shared;
  std::shared_ptr<std::atomic<bool>> stop;
};
using DockLink = ThreadLink<panel::DockShared>;
using FollowLink = ThreadLink<ai_overlay::StripShared>;

// The open panel window. Releasing it releases the view (which ends the command subscription) and
// stops the dock thread; it closes no window: whoever takes it out of the controller closes the
// window first.
struct PanelWindow {
  PanelWindow(ui::WindowHandle window, std::unique_ptr<PanelView> panel_entity)
      : window(window), panel_entity(std::move(panel_entity)) {}
  PanelWindow(PanelWindow&&) = default;
  PanelWindow& operator=(PanelWindow&&) = delete;
  ~PanelWindow() {
    panel_entity.reset();
    dock.reset();
  }

  ui::WindowHandle window;
  std::unique_ptr<PanelView> panel_entity;
  std::optional<DockLink> dock;
  // The user hid the panel (tray command 4); false when it opens.
  bool hidden = false;
  // Which opening made this record: a dock thread of an earlier panel speaks for none.
  std::uint64_t serial = 0;
};

// The open AI strip window; releasing it releases the view and stops the follow thread.
struct AiStripWindow {
  AiStripWindow(ui::WindowHandle window, std::unique_ptr<StripView> strip_entity)
      : window(window), strip_entity(std::move(strip_entity)) {}
  AiStripWindow(AiStripWindow&&) = default;
  AiStripWindow& operator=(AiStripWindow&&) = delete;
  ~AiStripWindow() {
    strip_entity.reset();
    follow.reset();
  }

  ui::WindowHandle window;
  std::unique_ptr<StripView> strip_entity;
  std::optional<FollowLink> follow;
};

// Whether this controller started the tray. Releasing a set guard posts the tray's quit message.
class TrayGuard {
 public:
  TrayGuard() = default;
  TrayGuard(TrayGuard&& other) noexcept : port_(std::move(other.port_)) { other.port_.reset(); }
  TrayGuard& operator=(TrayGuard&&) = delete;
  ~TrayGuard() { release(); }

  void set(std::shared_ptr<platform::TrayPort> port) { port_ = std::move(port); }
  bool is_set() const { return port_ != nullptr; }
  platform::TrayPort* port() const { return port_.get(); }
  // Clears the guard; when it was set, posts the quit message once.
  void release() {
    if (auto port = std::exchange(port_, nullptr))
      port->post_tray_message(platform::WM_TRAY_QUIT, 0);
  }

 private:
  std::shared_ptr<platform::TrayPort> port_;
};

// A window as the picker's caches know it. X11 hands a window id to a new window once the old one
// is gone, so the owning process is part of the key: a new window never shows an old one's
// picture.
struct WindowKey {
  platform::WindowId hwnd = 0;
  std::uint32_t pid = 0;
  static WindowKey of(const capture::WindowCandidate& c) { return {c.hwnd, c.pid}; }
  friend bool operator==(const WindowKey&, const WindowKey&) = default;
};
struct WindowKeyHash {
  std::size_t operator()(const WindowKey& k) const {
    return std::hash<std::uint64_t>{}(k.hwnd) ^ (std::hash<std::uint32_t>{}(k.pid) << 1);
  }
};

// The chip a count menu of the custom deck editor belongs to: kind 0 one card kind's count (index
// 0..14), 1 the hand size, 2 the bottom size (the index is not compared for 1 and 2).
struct CountTarget {
  static constexpr std::uint8_t kRank = 0;
  static constexpr std::uint8_t kHand = 1;
  static constexpr std::uint8_t kBottom = 2;
  std::uint8_t kind = kRank;
  std::uint8_t index = 0;

  static CountTarget rank(std::uint8_t i) { return {kRank, i}; }
  static CountTarget hand() { return {kHand, 0}; }
  static CountTarget bottom() { return {kBottom, 0}; }
  friend bool operator==(const CountTarget& a, const CountTarget& b) {
    return a.kind == b.kind && (a.kind != kRank || a.index == b.index);
  }
};
struct CountTargetHash {
  std::size_t operator()(const CountTarget& t) const {
    return std::hash<unsigned>{}(t.kind * 256u + (t.kind == CountTarget::kRank ? t.index : 0u));
  }
};

// The open count menu: its chip, the serial it was opened or last edited with, and whether it is
// fading out.
struct CountMenu {
  CountTarget target;
  std::uint64_t stamp = 0;
  bool closing = false;
  friend bool operator==(const CountMenu&, const CountMenu&) = default;
};

// Rounds a slider's ratio 0..1 into its setting's range and steps and stores it in the prefs.
using SliderSetter = std::function<void(Console&, float ratio)>;
struct SliderDrag {
  std::string id;
  SliderSetter setter;
};

}  // namespace vantorel::console
