#pragma once

#include "ui/image.h"

#include <memory>

namespace vantorel::widgets {

// The program's 48 x 48 application mark (shown in the console window's title bar), decoded from
// the PNG stored in the program on the first call and shared by every later one, on any thread:
// the same image, with the same id, every time.
std::shared_ptr<const ui::ImageData> app_mark_image();

}  // namespace vantorel::widgets
