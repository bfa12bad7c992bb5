#pragma once

#include <cstdint>

#include "panel/dock_config.h"

namespace vantorel::panel {

// The corner panel's scale for a game client of `client_width` × `client_height` logical px: at
// most the user's scale and a fifth of the client height, the full layout when it fits at 0.7 or
// more within 55 % of the client width, else the rack row alone; never below 0.5.
CornerScale corner_scale(float corner_lanes, float corner_base_height, float user_scale,
                         bool rack_only, std::uint64_t columns, float client_width,
                         float client_height);

}  // namespace vantorel::panel
