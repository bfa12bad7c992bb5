#pragma once

// The arithmetic of the X11 overlay backend, kept apart from the X calls: the visible frame of a
// window from what the window manager and the client say about it, and the work area of the
// monitor a window is on.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/overlay_platform.h"

namespace vantorel::platform::linux_x11 {

// The four sides of a frame or a shadow in pixels, in the order _NET_FRAME_EXTENTS and
// _GTK_FRAME_EXTENTS list them.
struct Extents {
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::int64_t top = 0;
  std::int64_t bottom = 0;
  friend bool operator==(const Extents&, const Extents&) = default;
};

// The items of an extents property, written by another program: nothing unless there are four of
// them and none is implausibly large.
std::optional<Extents> extents_from(std::span<const std::uint32_t> items);

// The part two rectangles share; an empty rectangle (zero width or height) at the first one's
// origin when they do not meet.
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b);

// The visible frame of a top-level window, decorations included and client-side shadows left out:
// the client area grown by the window manager's frame extents when it declares them, else `top`
// (the window manager's frame window, or the client itself when nothing reparented it); then the
// client's own shadow margins taken off when they leave something of the window.
ScreenRect visible_frame(const ScreenRect& client, const ScreenRect& top,
                         const std::optional<Extents>& wm_frame,
                         const std::optional<Extents>& client_shadow);

// The work area for a window: the monitor it overlaps most (else the nearest one), limited to the
// desktop's work area when that leaves something of the monitor. Nothing without monitors.
std::optional<ScreenRect> work_area_for(const ScreenRect& window,
                                        std::span<const ScreenRect> monitors,
                                        const std::optional<ScreenRect>& desktop_work_area);

}  // namespace vantorel::platform::linux_x11
