// Feeds arbitrary property contents to the readers of data that other programs write.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/linux/x11_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> items(size / 4);
  if (!items.empty()) std::memcpy(items.data(), data, items.size() * 4);
  // Keep sizes small often enough that well-formed entries turn up.
  for (std::size_t i = 0; i < items.size() && i < 2; ++i) items[i] &= 0x3F;
  for (const auto& image : vantorel::platform::linux_x11::parse_net_wm_icon(items, 64)) {
    if (image.argb.size() != static_cast<std::size_t>(image.width) * image.height) __builtin_trap();
  }
  (void)vantorel::platform::linux_x11::is_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
