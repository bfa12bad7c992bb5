// The slider captcha block drawn in place of the form while a puzzle is shown: the header with
// "换一张", the picture with the piece laid over it, and the track whose knob moves the piece.
#include "login/login_texts.h"
#include "login/login_view.h"
#include "widgets/colors.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::login {

namespace {

using widgets::hex_color;

ui::Element picture(const std::shared_ptr<const BgraImage>& image) {
  return ui::img(image).object_fit(ui::ObjectFit::fill);
}

}  // namespace

// Adds the whole puzzle block to root, redrawn from puzzle_ and knob_ on each call. puzzle_ is
// read without a check, so the caller must make sure that a puzzle is present. One knob_ value
// feeds both the piece and the track, which keeps the two in step.
void Login::add_captcha(ui::Element& root, ui::Context<Login>& cx) {
  const control::Tile& tile = puzzle_->tile();
  const float position = knob_position(knob_, tile);
  // knob_ counts picture pixels from the piece's own start, so a tile at x 120 with knob_ at 80 is
  // drawn at 200. The sum is taken in 64 bits before it becomes a float.
  const float piece_x = static_cast<float>(std::int64_t{knob_} + tile.x);

  ui::Element header =
      ui::div()
          .id("puzzle-header")
          .flex_row()
          .items_center()
          .justify_between()
          .child(ui::div()
                     .text_size(widgets::FONT_SIZE_LARGE)
                     .font_weight(widgets::FONT_WEIGHT_BOLD)
                     .child(std::string(texts::kCaptchaTitle)))
          .child(ui::div()
                     .id("puzzle-next")
                     .text_size(widgets::FONT_SIZE_BODY)
                     .text_color(hex_color(widgets::TEXT_SECONDARY))
                     .cursor_pointer()
                     .child(std::string(texts::kCaptchaNext))
                     .on_click(cx.listener([](Login& l, const ui::ClickEvent&, ui::EventContext&,
                                              ui::Context<Login>& lcx) { l.request_code(lcx); })));

  // The piece is placed relative to this frame, with position and size multiplied by the same
  // kFrameScale. flex_none keeps the layout from shrinking the frame, which would put that scale
  // out of step with the picture. The piece comes after the background so that it is painted over
  // it, and overflow_hidden cuts off whatever part of it passes the edge.
  ui::Element frame = ui::div()
                          .id("puzzle-picture")
                          .relative()
                          .w(kFrameWidth)
                          .h(kFrameHeight)
                          .flex_none()
                          .rounded(widgets::RADIUS_CONTROL)
                          .overflow_hidden()
                          .child(picture(puzzle_->background).id("puzzle-background").size_full())
                          .child(picture(puzzle_->piece)
                                     .id("puzzle-piece")
                                     .absolute()
                                     .left(piece_x * kFrameScale)
                                     .top(static_cast<float>(tile.y) * kFrameScale)
                                     .w(static_cast<float>(tile.width) * kFrameScale)
                                     .h(static_cast<float>(tile.height) * kFrameScale));

  // A top of 2 and a height of 36 leave 2 px below in the 40 px track, which centres the knob.
  ui::Element knob =
      ui::div()
          .id("puzzle-knob")
          .absolute()
          .left(position)
          .top(2)
          .w(kKnobWidth)
          .h(36)
          .rounded(18)
          .bg(hex_color(widgets::INK))
          .flex_row()
          .center()
          .cursor(ui::CursorStyle::open_hand)
          .child(widgets::icon("icons/right.svg", 16, hex_color(widgets::SURFACE)))
          .on_mouse_down(ui::MouseButton::left,
                         cx.listener([](Login& l, const ui::MouseDownEvent& event,
                                        ui::EventContext& ecx, ui::Context<Login>& lcx) {
                           // Keeps the press from the handlers of the elements around the knob.
                           ecx.stop_propagation();
                           // The press hands over the same window x as the later moves do, so the
                           // two can be compared directly.
                           l.press_knob(event.position.x, ecx.window, lcx);
                         }));
  // The left padding centres the hint in the space beside the resting knob. The fill is kKnobWidth
  // + position wide, so it ends at the knob's right edge, and at position 0 it is just as wide as
  // the knob. The knob is added last to lie above both.
  ui::Element track = ui::div()
                          .id("puzzle-track")
                          .relative()
                          .h(40)
                          .rounded(20)
                          .bg(hex_color(widgets::FILL_SUBTLE))
                          .flex_row()
                          .center()
                          .content_center()
                          .pl(kKnobWidth)
                          .text_size(widgets::FONT_SIZE_BODY)
                          .text_color(hex_color(widgets::TEXT_MUTED))
                          .child(ui::div()
                                     .id("puzzle-fill")
                                     .absolute()
                                     .top(0)
                                     .bottom(0)
                                     .left(0)
                                     .w(kKnobWidth + position)
                                     .rounded(20)
                                     .bg(hex_color(widgets::INK).opacity(0.1f)))
                          .child(std::string(texts::kCaptchaHint))
                          .child(std::move(knob));

  // Builds a fresh listener on each call, as two handlers below need one each. It holds cx by
  // reference and so must not outlive this function.
  auto release = [&cx] {
    return cx.listener([](Login& l, const ui::MouseUpEvent&, ui::EventContext&,
                          ui::Context<Login>& lcx) { l.release_pointer(lcx); });
  };
  // Moves and releases are watched on root instead of the knob, so a drag goes on when the pointer
  // slips off the track. on_mouse_up_out catches a release outside root, without which the knob
  // would stay pressed. These handlers also run when no press on the knob came before.
  root = std::move(root)
             .on_mouse_move(cx.listener(
                 [](Login& l, const ui::MouseMoveEvent& event, ui::EventContext&,
                    ui::Context<Login>& lcx) { l.move_pointer(event.position.x, lcx); }))
             .on_mouse_up(ui::MouseButton::left, release())
             .on_mouse_up_out(ui::MouseButton::left, release())
             .child(std::move(header))
             .child(std::move(frame))
             .child(std::move(track));
  // Nothing is added when there is no status to show, so the block then ends with the track.
  if (auto line = status_line(busy_, notice_)) {
    root = std::move(root).child(status_line_element(*line));
  }
}

}  // namespace vantorel::login
