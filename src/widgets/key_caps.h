#pragma once

#include "ui/element.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::widgets {

// One keyboard key of a hotkey drawn as a key cap: 24 high and at least 24 wide, 7 px padding at
// the sides, corner radius 5, white with a BORDER edge that is 2 px thick at the bottom, the key
// name centred in 12 px medium INK in the digits family.
ui::Element key_chip(std::string key);

// One key cap per key, in order ("Ctrl", "Alt", "M"); the caller lays them out in a row.
std::vector<ui::Element> key_caps(std::span<const std::string_view> keys);

}  // namespace vantorel::widgets
