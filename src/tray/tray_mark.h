#pragma once

#include <QIcon>

namespace vantorel::tray {

// The tray's icon: the program's target mark in white on a rounded square of the accent colour,
// drawn from the embedded icon at the sizes tray hosts ask for (16 to 64 pixels).
QIcon tray_mark_icon();

}  // namespace vantorel::tray
