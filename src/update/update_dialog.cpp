/*
 * Turns the update state into UI elements and keeps nothing between calls. render_update_dialog
 * stacks title, version line, mandatory notice and trimmed notes, then adds one section for a
 * download in progress, a ready installer or a failure. render_update_entry gives the chip that
 * announces a ready or failed update. Clicks leave through the handlers passed in, and nothing
 * here changes the update state. The download texts and the notes trimming are plain functions
 * without UI.
 */
#include "update/update_dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "update/update_texts.h"
#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/note_lines.h"
#include "widgets/palette.h"
#include "widgets/title_bar.h"

namespace vantorel::update {

namespace {

using widgets::hex_color;

constexpr float kCardWidth = 400;
constexpr float kButtonHeight = 42;
// At 1.55 * 16 = 24.8 px a line, about seven lines show before the notes scroll.
constexpr float kNotesMaxHeight = 180;
// 1.55 rem at the root size of 16 px.
constexpr float kNotesLineHeight = 1.55f * 16;
constexpr std::uint32_t kProgressTrack = widgets::SLIDER_TRACK;

// The large shadow of the console's menus and dialogs.
std::vector<ui::BoxShadow> large_shadow() {
  // Two layers of one colour at a tenth of its opacity, a wide one and a tighter one.
  const ui::Hsla shadow = hex_color(widgets::SHADOW).opacity(0.1f);
  return {{shadow, {0, 10}, 15, -3}, {shadow, {0, 4}, 6, -4}};
}

// std::to_chars ignores the locale, so the decimal separator is a point everywhere. The buffer has
// ample room for the sizes shown here: the largest 64-bit byte count is about 1.8e13 MiB, 14
// digits before the point.
std::string one_decimal(double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  if (ec != std::errc()) return "0.0";
  return std::string(buffer, end);
}

// The length of the UTF-8 sequence whose first byte is `lead`, or 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  // The high bits of the lead byte give the length: 0xE3 & 0xF0 is 0xE0, so 3. Continuation bytes,
  // 0x80 to 0xBF, match none of the masks and give 0.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Joins the payload bits of one sequence: E3 80 80 gives 3 << 12 = 0x3000, the ideographic space.
// The caller must have checked that `length` is 1 to 4 and that the sequence ends within `s`;
// continuation bytes are masked, not verified.
std::uint32_t decode(std::string_view s, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3:
      return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    default:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
             (byte(3) & 0x3Fu);
  }
}

// The characters with the Unicode White_Space property.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The clickable square is 28 px wide, twice the icon.
ui::Element close_button(ui::Handler<ui::ClickEvent> dismiss) {
  return widgets::row_hover(
             ui::div()
                 .id("update-close")
                 .size(28)
                 .rounded(widgets::RADIUS_CHIP)
                 .flex()
                 .center()
                 .cursor_pointer()
                 .child(widgets::icon("icons/close.svg", 14, hex_color(widgets::TEXT_SECONDARY))))
      .on_click(std::move(dismiss));
}

// `dismiss` is used only when the dialog is closable. The lambda captures it by reference, so it
// is valid only while this call runs.
ui::Element header(bool mandatory, bool closable, ui::Handler<ui::ClickEvent> dismiss) {
  const std::string_view title = mandatory ? texts::kTitleMandatory : texts::kTitleOptional;
  return ui::div()
      .flex_row()
      .items_center()
      .justify_between()
      .child(ui::div()
                 .text_size(widgets::FONT_SIZE_TITLE)
                 .font_weight(widgets::FONT_WEIGHT_BOLD)
                 .child(std::string(title)))
      .when(closable,
            [&](ui::Element e) { return std::move(e).child(close_button(std::move(dismiss))); });
}

// Reads from the running version to the offered one, which is darker and bolder.
ui::Element version_line(std::string_view app_version, const std::string& version_name) {
  const ui::Hsla secondary = hex_color(widgets::TEXT_SECONDARY);
  return ui::div()
      .mt(6)
      .flex_row()
      .items_center()
      .gap(6)
      .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
      .text_size(widgets::FONT_SIZE_BODY)
      .text_color(secondary)
      .child(std::string(app_version))
      .child(widgets::icon("icons/right.svg", 12, secondary))
      .child(ui::div()
                 .text_color(hex_color(widgets::INK))
                 .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                 .child(version_name));
}

ui::Element mandatory_notice() {
  return ui::div()
      .mt(12)
      .pt(9)
      .pb(9)
      .px(12)
      .rounded(widgets::RADIUS_CONTROL)
      .bg(hex_color(widgets::DANGER).opacity(0.08f))
      .text_size(widgets::FONT_SIZE_CAPTION)
      .text_color(hex_color(widgets::DANGER))
      .child(std::string(texts::kMandatoryNotice));
}

// Expects notes already trimmed and not empty; the caller leaves the section out otherwise, so the
// title never stands above nothing.
ui::Element release_notes(std::string_view notes) {
  return ui::div()
      .mt(16)
      .flex_col()
      .gap(6)
      .child(widgets::section_title(std::string(texts::kNotesTitle)))
      .child(ui::div()
                 .id("update-notes")
                 .flex_col()
                 .max_h(kNotesMaxHeight)
                 .overflow_y_scroll()
                 .text_size(widgets::FONT_SIZE_BODY)
                 .line_height_px(kNotesLineHeight)
                 .text_color(hex_color(widgets::INK))
                 .children(widgets::note_lines(notes)));
}

ui::Element downloading_section(const UpdateState::Downloading& s) {
  // Capped at 1, so the bar cannot grow past its track when more bytes arrive than the offer
  // announced.
  const float ratio = download_ratio(s.downloaded, s.offer.asset_byte_size);
  return ui::div()
      .flex_col()
      .gap(8)
      .child(ui::div()
                 .w_full()
                 .h(6)
                 .rounded_full()
                 .bg(hex_color(kProgressTrack))
                 .child(ui::div()
                            .h_full()
                            .w(ui::relative(ratio))
                            .rounded_full()
                            .bg(hex_color(widgets::ACCENT))))
      .child(ui::div()
                 .flex_row()
                 .justify_between()
                 .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
                 .text_size(widgets::FONT_SIZE_CAPTION)
                 .text_color(hex_color(widgets::TEXT_SECONDARY))
                 .child(download_percent_text(s.downloaded, s.offer.asset_byte_size))
                 .child(download_size_text(s.downloaded, s.offer.asset_byte_size)));
}

// With a basis of 0 and equal growth, two buttons split the row evenly whatever their labels, and
// a single one fills it.
ui::Element shared_width(ui::Element button) {
  return std::move(button).flex_grow(1).flex_shrink(1).basis(0).h(kButtonHeight);
}

// Moves the handlers it uses out of `handlers`, so they are spent after this call. The header must
// have received its own copy of `dismiss` before.
ui::Element ready_section(const UpdateState::Ready& s, bool round_running,
                          UpdateDialogHandlers& handlers) {
  const std::string_view label = round_running ? texts::kInstallAfterRound : texts::kInstallNow;
  ui::Element install = shared_width(widgets::button("update-install", std::string(label),
                                                     widgets::ButtonKind::Primary))
                            .on_click(std::move(handlers.install));
  // During a round the button stays clickable, and the flow does nothing with the click.
  if (round_running) install = std::move(install).opacity(0.45f).cursor_default();
  ui::Element row = ui::div().flex_row().gap(10).child(std::move(install));
  // An optional update gets its way out here, because the header shows no close button in this
  // state. A mandatory one gets none.
  if (!s.mandatory) {
    row = std::move(row).child(
        shared_width(widgets::button("update-later", std::string(texts::kLater),
                                     widgets::ButtonKind::Secondary))
            .on_click(std::move(handlers.dismiss)));
  }
  return ui::div()
      .flex_col()
      .gap(10)
      .child(std::move(row))
      .child(ui::div()
                 .text_size(widgets::FONT_SIZE_CAPTION)
                 .text_color(hex_color(widgets::TEXT_MUTED))
                 .child(std::string(texts::kInstallCaption)));
}

// Retry fires the same handler as the install button of a ready update, so that handler has to
// serve both states.
ui::Element failed_section(const UpdateState::Failed& s, UpdateDialogHandlers& handlers) {
  return ui::div()
      .flex_col()
      .gap(12)
      .child(ui::div()
                 .text_size(widgets::FONT_SIZE_CAPTION)
                 .text_color(hex_color(widgets::DANGER))
                 .child(s.message))
      .child(
          widgets::button("update-retry", std::string(texts::kRetry), widgets::ButtonKind::Primary)
              .w_full()
              .h(kButtonHeight)
              .on_click(std::move(handlers.install)));
}

}  // namespace

// A size of 0 counts as 1, which avoids a division by zero: 0 of 0 bytes is 0, and 5000 of 4096 is
// cut to 1.
float download_ratio(std::uint64_t downloaded, std::uint64_t size) {
  const float ratio =
      static_cast<float>(downloaded) / static_cast<float>(std::max<std::uint64_t>(size, 1));
  return std::min(ratio, 1.0f);
}

std::string download_percent_text(std::uint64_t downloaded, std::uint64_t size) {
  // Rounds to the nearest whole number: 1 of 3 bytes shows 33%, and from 99.5% on the text already
  // says 100%.
  const float percent = std::round(download_ratio(downloaded, size) * 100.0f);
  return std::string(texts::kDownloadingPrefix) + std::to_string(static_cast<unsigned>(percent)) +
         "%";
}

// Counts in units of 1,048,576 bytes: 1,572,864 bytes show as "1.5 MB". Unlike the percentage, the
// downloaded amount is not capped at the size.
std::string download_size_text(std::uint64_t downloaded, std::uint64_t size) {
  constexpr double kMiB = 1'048'576.0;
  return one_decimal(static_cast<double>(downloaded) / kMiB) + " MB / " +
         one_decimal(static_cast<double>(size) / kMiB) + " MB";
}

// Returns a view into `notes` without copying, so the result lives only as long as the text behind
// it. Trimming goes by whole UTF-8 characters and stops at the first malformed one on either side,
// which stays in the text.
std::string_view trim_notes(std::string_view notes) {
  // From the front: whole characters while they are white space.
  std::size_t start = 0;
  while (start < notes.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(notes[start]));
    // A sequence cut off by the end of the text must not reach decode, which would read past it.
    if (length == 0 || start + length > notes.size()) break;
    if (!is_white_space(decode(notes, start, length))) break;
    start += length;
  }
  // From the back: find the start of the last character each time.
  std::size_t end = notes.size();
  // Stops at `start`, so notes made only of white space, already consumed from the front, come out
  // empty.
  while (end > start) {
    // Steps back over continuation bytes: for E3 80 80 at the end, `lead` moves two bytes back to
    // E3.
    std::size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(notes[lead]) & 0xC0) == 0x80) --lead;
    const std::size_t length = sequence_length(static_cast<unsigned char>(notes[lead]));
    // The sequence must end exactly at `end`. An "A" followed by a stray 0x80 has length 1 but
    // spans two bytes, so trimming stops there.
    if (length == 0 || lead + length != end) break;
    if (!is_white_space(decode(notes, lead, length))) break;
    end = lead;
  }
  return notes.substr(start, end - start);
}

// Takes the handlers by value because the sections move them out. The header is built first and
// gets a copy of `dismiss`, which leaves the original for the "later" button.
ui::Element render_update_dialog(const UpdateDialogInput& input, UpdateDialogHandlers handlers) {
  const UpdateState& state = input.state;
  const UpdateOffer* offer = state.offer();
  // Without an offer there is nothing to show, and the caller gets an empty element.
  if (offer == nullptr) return ui::div();
  const bool mandatory = state.mandatory();
  // A ready update has its own "later" button when it is optional, so the header's close button is
  // left out in that state too.
  const bool closable = !mandatory && !state.is<UpdateState::Ready>();

  ui::Element card = ui::div()
                         .id("update-dialog")
                         .w(kCardWidth)
                         .p(22)
                         .rounded(widgets::RADIUS_LARGE_FRAME)
                         .bg(hex_color(widgets::SURFACE))
                         .flex_col()
                         .shadow(large_shadow())
                         .child(header(mandatory, closable, handlers.dismiss))
                         .child(version_line(input.app_version, offer->version_name));
  if (mandatory) card = std::move(card).child(mandatory_notice());
  // The notes are checked after trimming, so a text of blank lines adds no section. The view
  // points into the offer, which outlives this block.
  if (const std::string_view notes = trim_notes(offer->release_notes); !notes.empty()) {
    card = std::move(card).child(release_notes(notes));
  }
  // Stays empty, with only its top margin, if the state has an offer but is none of the three
  // below.
  ui::Element section = ui::div().mt(20).flex_col();
  if (const auto* downloading = state.get<UpdateState::Downloading>()) {
    section = std::move(section).child(downloading_section(*downloading));
  } else if (const auto* ready = state.get<UpdateState::Ready>()) {
    section = std::move(section).child(ready_section(*ready, input.round_running, handlers));
  } else if (const auto* failed = state.get<UpdateState::Failed>()) {
    section = std::move(section).child(failed_section(*failed, handlers));
  }
  return std::move(card).child(std::move(section));
}

// Gives a chip only when the user has something to do: install a ready update or look at a failed
// one. In other states, a running download among them, there is no entry.
std::optional<ui::Element> render_update_entry(const UpdateState& state,
                                               const widgets::FocusRingFlag& ring,
                                               bool overlay_open,
                                               ui::Handler<ui::ClickEvent> open) {
  std::string label;
  std::uint32_t color = 0;
  if (const auto* ready = state.get<UpdateState::Ready>()) {
    label = std::string(texts::kEntryReadyPrefix) + ready->offer.version_name;
    color = widgets::ACCENT;
  } else if (state.is<UpdateState::Failed>()) {
    label = std::string(texts::kEntryFailed);
    color = widgets::DANGER;
  } else {
    return std::nullopt;
  }
  // The dot and the label share one colour, the accent for ready and the danger colour for failed.
  ui::Element chip = widgets::title_chip("update-entry", widgets::FILL_SUBTLE)
                         .text_color(hex_color(color))
                         .child(ui::div().size(6).rounded_full().bg(hex_color(color)))
                         .child(std::move(label))
                         .on_click(std::move(open));
  // The focus ring is added only while no overlay is open; under one, the bare chip is returned.
  if (overlay_open) return chip;
  return widgets::focus_ring(ring, std::move(chip), 69);
}

}  // namespace vantorel::update
