/*
 * Fetches window properties through one trapped Xlib call and turns them into checked values.
 * get_property() owns the raw buffer and rejects a missing property or a wrong type;
 * read_cardinals() and read_bytes() add the format check and the item limit, and read_window()
 * takes the first item of read_cardinals(). is_valid_utf8() and parse_net_wm_icon() need no
 * display: they walk memory already fetched and check each claimed length against what is left
 * before reading on.
 */
#include "platform/linux/x11_properties.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <memory>

#include "platform/linux/x11_error_trap.h"

namespace vantorel::platform::linux_x11 {

namespace {

struct XFreeDeleter {
  void operator()(unsigned char* data) const {
    if (data != nullptr) XFree(data);
  }
};

// `count` is in items of `format` bits, not in bytes. The buffer comes from Xlib and has to go
// back through XFree().
struct RawProperty {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  std::unique_ptr<unsigned char, XFreeDeleter> data;
};

// `long_length` counts 32-bit units of the property, whatever its format.
std::optional<RawProperty> get_property(Display* display, Window window, Atom property, Atom type,
                                        long long_length) {
  ErrorTrap trap(display);
  RawProperty raw;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, long_length, False, type,
                                        &raw.type, &raw.format, &raw.count, &bytes_after, &data);
  // Takes ownership before the checks, so each early return frees the buffer.
  raw.data.reset(data);
  if (status != Success || trap.sync() || raw.type == None || raw.data == nullptr) {
    return std::nullopt;
  }
  // On a type mismatch the server still answers with success, giving the actual type and no items.
  // Without this check that would look like an empty property.
  if (type != AnyPropertyType && raw.type != type) return std::nullopt;
  return raw;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> read_cardinals(Display* display, Window window,
                                                         Atom property, Atom type,
                                                         std::size_t max_items) {
  auto raw = get_property(display, window, property, type, static_cast<long>(max_items));
  // The cast to longs below holds for format 32 only; Xlib packs the other formats as shorts or
  // chars.
  if (!raw || raw->format != 32) return std::nullopt;
  const std::size_t count = std::min<std::size_t>(raw->count, max_items);
  const auto* longs = reinterpret_cast<const unsigned long*>(raw->data.get());
  std::vector<std::uint32_t> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    items[i] = static_cast<std::uint32_t>(longs[i] & 0xFFFFFFFFul);
  }
  return items;
}

std::optional<std::string> read_bytes(Display* display, Window window, Atom property, Atom type,
                                      std::size_t max_bytes, Atom* actual_type) {
  // Rounded up to whole 32-bit units: a max_bytes of 5 asks for 2 units, up to 8 bytes, and the
  // minimum below cuts the result back to 5.
  auto raw = get_property(display, window, property, type, static_cast<long>((max_bytes + 3) / 4));
  if (!raw || raw->format != 8) return std::nullopt;
  if (actual_type != nullptr) *actual_type = raw->type;
  const std::size_t count = std::min<std::size_t>(raw->count, max_bytes);
  return std::string(reinterpret_cast<const char*>(raw->data.get()), count);
}

Window read_window(Display* display, Window window, Atom property) {
  auto items = read_cardinals(display, window, property, XA_WINDOW, 1);
  if (!items || items->empty()) return None;
  return (*items)[0];
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences need no range check
    // afterwards.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // `n - i` still counts the lead byte, so it must exceed `extra`. For E5 BE it is 2 with extra
    // 2, and the text is refused before text[i + k] could run past the end.
    if (n - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: F0 9F 83 8F goes 0, 0x1F, 0x7C3, 0x1F0CF.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // These forms have proper continuation bytes but a forbidden value: E0 80 AF gives 0x2F
    // (overlong), ED A0 80 gives 0xD800 (a surrogate).
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::vector<IconImage> parse_net_wm_icon(std::span<const std::uint32_t> items, int max_side) {
  std::vector<IconImage> images;
  std::size_t at = 0;
  // `at` never passes items.size(), so the unsigned subtraction cannot wrap. Items {1, 1, p, 2, 1,
  // q, r} move it from 0 to 3 to 7, where the loop ends.
  while (items.size() - at >= 2) {
    const std::uint32_t width = items[at];
    const std::uint32_t height = items[at + 1];
    if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(max_side) ||
        height > static_cast<std::uint32_t>(max_side)) {
      break;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // Compares with what is left instead of adding to `at`, so a large claimed size cannot
    // overflow the sum.
    if (items.size() - at - 2 < pixels) break;
    IconImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.argb.assign(items.begin() + static_cast<std::ptrdiff_t>(at + 2),
                      items.begin() + static_cast<std::ptrdiff_t>(at + 2 + pixels));
    images.push_back(std::move(image));
    at += 2 + pixels;
  }
  return images;
}

}  // namespace vantorel::platform::linux_x11
