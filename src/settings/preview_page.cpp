/*
 * Builds the recognition preview page as an element tree from the controller's current state,
 * keeping no state of its own. render_preview_page asks shows_frame which of two views to build:
 * frame_view, with picture box, info card and count grid, or empty_view, whose wording comes from
 * empty_view_text. Both views share open_image_button, whose click handler goes back to the
 * controller to choose a picture. The page shows a change of status, frame or round once it is
 * rendered again.
 */
#include "settings/preview_page.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "settings/settings_texts.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::settings {

namespace {

using console::CaptureStatus;
using console::Console;
using Cx = ui::Context<Console>;

// Visible wherever the picture leaves the preview box uncovered: as bars beside a narrow picture,
// or across the whole box when there is no picture to draw.
constexpr std::uint32_t kImageBackground = 0x132623;
constexpr std::uint32_t kFoundBackground = 0xD3E5EF;
constexpr std::uint32_t kFoundText = 0x28456C;

// Returns a vector of one card so that the result has the same type as frame_view's and either can
// be passed to children().
std::vector<ui::Element> empty_view(const Console& c, const widgets::FocusRingFlag& ring, Cx& cx) {
  using namespace widgets;
  const EmptyViewText text = empty_view_text(c.capture_status, c.error);
  ui::Element view = card()
                         .id("preview-empty")
                         .flex_none()
                         .min_h(216)
                         .items_center()
                         .justify_center()
                         .gap(10)
                         .child(ui::div()
                                    .w(44)
                                    .h(44)
                                    .flex_none()
                                    .rounded(RADIUS_CARD)
                                    .bg(hex_color(FILL_SUBTLE))
                                    .flex_row()
                                    .items_center()
                                    .justify_center()
                                    .child(icon("icons/window.svg", 22, hex_color(TEXT_SECONDARY))))
                         .child(ui::div()
                                    .id("preview-title")
                                    .text_size(FONT_SIZE_HEADING)
                                    .font_weight(FONT_WEIGHT_SEMIBOLD)
                                    .child(text.title))
                         .child(ui::div()
                                    .id("preview-body")
                                    .text_size(FONT_SIZE_BODY)
                                    .text_color(hex_color(TEXT_SECONDARY))
                                    .child(text.body));
  // No button while the first frame is awaited, nor during a round. In the other states this view
  // offers opening a picture as the page's main action, hence Primary.
  if (c.capture_status != CaptureStatus::WaitingFirstFrame && !c.round)
    view = std::move(view).child(open_image_button(ring, cx, ButtonKind::Primary));
  // Filled by push_back with moves, because a braced initializer list would copy the elements.
  std::vector<ui::Element> out;
  out.push_back(std::move(view));
  return out;
}

// The id joins prefix and kind, so the cell of kind 11 is found as "kind11". A count of zero still
// gets a cell, in the subdued colours, which keeps the grid's shape the same for every frame.
ui::Element count_cell(std::uint8_t kind, std::uint64_t count) {
  using namespace widgets;
  const bool found = count > 0;
  return ui::div()
      .id("kind", kind)
      .flex_1()
      .h(44)
      .rounded(RADIUS_CHIP)
      .flex_col()
      .items_center()
      .justify_center()
      .text_size(FONT_SIZE_NOTE)
      .bg(hex_color(found ? kFoundBackground : FILL_SUBTLE))
      .text_color(hex_color(found ? kFoundText : TEXT_SECONDARY))
      .child(ui::div().child(kind_label(kind)))
      .child(ui::div()
                 .font_family(std::string(FONT_FAMILY_DIGITS))
                 .text_size(FONT_SIZE_LARGE)
                 .font_weight(FONT_WEIGHT_SEMIBOLD)
                 .child(std::to_string(count)));
}

ui::Element count_grid(const detector::RecognitionFrame& frame) {
  ui::Element rows = ui::div().flex_col().gap(6);
  // Each number in kGridKinds serves twice, as index into frame.counts and as argument to
  // kind_label, so counts has to cover kinds 0 to 14. The first row starts with 14, the big joker,
  // and the last one ends with 0, the "3".
  for (const auto& row : kGridKinds) {
    ui::Element line = ui::div().flex_row().gap(6);
    for (std::uint8_t kind : row)
      line = std::move(line).child(count_cell(kind, frame.counts[kind]));
    rows = std::move(rows).child(std::move(line));
  }
  return widgets::card()
      .id("preview-counts")
      .flex_none()
      .child(widgets::section_title(texts::kCountsTitle).mb(10))
      .child(std::move(rows));
}

// Requires c.frame to hold a value, since it is dereferenced unchecked; render_preview_page
// ensures this by calling shows_frame first.
std::vector<ui::Element> frame_view(const Console& c, const widgets::FocusRingFlag& ring, Cx& cx) {
  using namespace widgets;
  const detector::RecognitionFrame& frame = *c.frame;
  ui::Element box = ui::div()
                        .id("preview-image")
                        .w_full()
                        .h(280)
                        .flex_none()
                        .rounded(RADIUS_CONTROL)
                        .overflow_hidden()
                        .bg(hex_color(kImageBackground));
  // The null test must come first, as the size tests dereference the preview. Without a usable
  // picture the box stays at its full height of 280, so the cards below do not move. With one,
  // contain keeps the aspect: a 40 × 400 picture is scaled by 0.7 to 28 × 280 and centred.
  if (frame.preview && frame.preview->width() > 0 && frame.preview->height() > 0)
    box =
        std::move(box).child(ui::img(frame.preview).size_full().object_fit(ui::ObjectFit::contain));

  ui::Element info = card()
                         .id("preview-info")
                         .flex_none()
                         .flex_row()
                         .items_center()
                         .justify_between()
                         .gap(12)
                         .child(ui::div()
                                    .flex_col()
                                    .gap(4)
                                    .child(ui::div()
                                               .id("preview-headline")
                                               .text_size(FONT_SIZE_ROW_TITLE)
                                               .font_weight(FONT_WEIGHT_SEMIBOLD)
                                               .child(frame_headline(frame)))
                                    .child(ui::div()
                                               .id("preview-detail")
                                               .text_size(FONT_SIZE_CAPTION)
                                               .text_color(hex_color(TEXT_SECONDARY))
                                               .child(frame_detail(frame))));
  // Secondary here, since the picture is already the main content of this view.
  if (!c.round) info = std::move(info).child(open_image_button(ring, cx, ButtonKind::Secondary));

  std::vector<ui::Element> out;
  out.push_back(std::move(box));
  out.push_back(std::move(info));
  // An unrecognized frame gets no grid, so counts that mean nothing yet are not shown as results.
  if (frame.recognized) out.push_back(count_grid(frame));
  return out;
}

}  // namespace

// Both conditions matter: a frame may still be held after the status has become Closed or Failed,
// and a frames status may be set before a frame is held.
bool shows_frame(const Console& c) {
  return (c.capture_status == CaptureStatus::PictureFrames ||
          c.capture_status == CaptureStatus::WindowFrames) &&
         c.frame.has_value();
}

EmptyViewText empty_view_text(CaptureStatus status, const std::optional<std::string>& error) {
  switch (status) {
    case CaptureStatus::WaitingFirstFrame:
      return {texts::kWaitingTitle, texts::kWaitingBody};
    case CaptureStatus::Closed:
      return {texts::kClosedTitle, texts::kChooseAgainBody};
    case CaptureStatus::Failed:
      // The error text replaces the general advice when there is one; a failure without a message
      // still gets a body.
      return {texts::kFailedTitle, error ? *error : std::string(texts::kChooseAgainBody)};
    // Covers Idle, and also PictureFrames and WindowFrames when no frame is held, which
    // shows_frame sends to the empty view.
    default:
      return {texts::kNoFrameTitle, texts::kNoFrameBody};
  }
}

std::string frame_headline(const detector::RecognitionFrame& frame) {
  if (!frame.recognized) return texts::kAwaitingRecognition;
  // The 64-bit start value makes accumulate add in 64 bits; a plain 0 would make it add in int.
  // Counts of 4, 3, 1 and 12 give 20 cards in the headline.
  const std::uint64_t sum =
      std::accumulate(frame.counts.begin(), frame.counts.end(), std::uint64_t{0});
  return texts::kRecognizedHead + std::to_string(sum) + texts::kCardsTail;
}

std::string frame_detail(const detector::RecognitionFrame& frame) {
  // Uses the frame's own width and height, which may differ from the size of its preview picture.
  // A recognized frame reads "1920 × 1080 · 识别 35 ms"; otherwise the time is left out, as there is
  // none to report.
  std::string size = std::to_string(frame.width) + texts::kTimes + std::to_string(frame.height);
  if (!frame.recognized) return size + texts::kRecognizedLater;
  return size + texts::kRecognizedIn + std::to_string(frame.elapsed_ms) + texts::kMilliseconds;
}

const char* kind_label(std::uint8_t kind) {
  static constexpr const char* kLabels[] = {"3", "4", "5", "6", "7", "8",  "9", "10",
                                            "J", "Q", "K", "A", "2", "小", "大"};
  // A kind of 15 or more gives an empty label instead of reading past the table. The returned
  // pointers stay valid, as they point to string literals.
  return kind < std::size(kLabels) ? kLabels[kind] : "";
}

ui::Element open_image_button(const widgets::FocusRingFlag& ring, Cx& cx,
                              widgets::ButtonKind kind) {
  return widgets::focus_ring(
      ring,
      widgets::button("open-image", texts::kOpenImage, kind)
          .flex_none()
          .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&, Cx& ccx) {
            // The page hides the button during a round; a click that arrives after a round
            // started is refused again by the capture itself.
            if (c.round) return;
            c.choose_picture(ccx);
          })),
      10);
}

ui::Element render_preview_page(Console& c, ui::Window&, Cx& cx,
                                const widgets::FocusRingFlag& ring) {
  return ui::div()
      .id("preview-page")
      .size_full()
      .overflow_y_scroll()
      .flex_col()
      .gap(12)
      .pt(4)
      .px(20)
      .pb(20)
      .children(shows_frame(c) ? frame_view(c, ring, cx) : empty_view(c, ring, cx));
}

}  // namespace vantorel::settings
