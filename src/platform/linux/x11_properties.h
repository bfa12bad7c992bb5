#pragma once

// Readers of window properties. Properties are written by other programs, so every reader
// bounds what it fetches and checks what came back before using it.

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_system.h"

namespace vantorel::platform::linux_x11 {

// Reads at most `max_items` 32-bit items of a format-32 property of type `type` (AnyPropertyType
// for any). Xlib hands format-32 data over as an array of C longs (8 bytes each on 64-bit
// systems); the values come back masked to 32 bits. Nothing when the property is missing, of
// another format or type, or the window is gone.
std::optional<std::vector<std::uint32_t>> read_cardinals(Display* display, Window window,
                                                         Atom property, Atom type,
                                                         std::size_t max_items);

// Reads a format-8 property of type `type` (AnyPropertyType for any), at most `max_bytes`.
std::optional<std::string> read_bytes(Display* display, Window window, Atom property, Atom type,
                                      std::size_t max_bytes, Atom* actual_type = nullptr);

// The one window id a WINDOW property names (0 when none).
Window read_window(Display* display, Window window, Atom property);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Splits the items of a _NET_WM_ICON property (width, height, then width × height ARGB pixels,
// repeated) into images. An entry whose size is 0, above `max_side` or larger than what is left
// of the data ends the parsing; what was read before it is kept.
std::vector<IconImage> parse_net_wm_icon(std::span<const std::uint32_t> items, int max_side = 1024);

}  // namespace vantorel::platform::linux_x11
