#pragma once

// The recognition preview page: the latest frame the controller keeps, with the detections the
// capture worker drew into its preview, the frame's size and recognition time, and the cards found
// per kind; or, without a frame to show, why there is none. A picture file can be opened in place
// of a window to try the recognition without a game.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "detector/recognition.h"
#include "ui/element.h"
#include "widgets/buttons.h"
#include "widgets/focus_navigation.h"

namespace vantorel::settings {

// Built inside an update of the controller; `ring` is the settings window's focus-ring flag.
ui::Element render_preview_page(console::Console& c, ui::Window& window,
                                ui::Context<console::Console>& cx,
                                const widgets::FocusRingFlag& ring);

// "打开图片…" (id "open-image", tab stop 10): asks for a picture through the controller.
ui::Element open_image_button(const widgets::FocusRingFlag& ring, ui::Context<console::Console>& cx,
                              widgets::ButtonKind kind);

// Whether the frame view shows: frames are arriving and one is held. After the window closed or
// an error, the kept frame is not shown.
bool shows_frame(const console::Console& c);

// The empty view's title and body for the capture status.
struct EmptyViewText {
  std::string title;
  std::string body;
  friend bool operator==(const EmptyViewText&, const EmptyViewText&) = default;
};
EmptyViewText empty_view_text(console::CaptureStatus status,
                              const std::optional<std::string>& error);

// The info card's two lines.
std::string frame_headline(const detector::RecognitionFrame& frame);
std::string frame_detail(const detector::RecognitionFrame& frame);

// The count grid, three rows of five kinds from the big joker down to 3.
inline constexpr std::array<std::array<std::uint8_t, 5>, 3> kGridKinds{{
    {14, 13, 12, 11, 10},
    {9, 8, 7, 6, 5},
    {4, 3, 2, 1, 0},
}};
// The label of card kind 0..14 on this page ("3" … "2", "小", "大").
const char* kind_label(std::uint8_t kind);

}  // namespace vantorel::settings
