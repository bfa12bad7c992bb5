/*
 * Builds the element tree of the AI strip from an advice state. AiStrip::render picks the look,
 * and normal_strip or compact_panel then fills a strip_box in two steps: first the status text, if
 * status_text finds one, then the rows from strip_items. A state holds one alternative at a time,
 * so text and rows do not appear together and neither look needs to branch between them. The
 * builder calls consume their element, which is why each step moves the box on and takes back the
 * result.
 */
#include "ai_overlay/ai_strip_view.h"

#include <algorithm>
#include <string>

#include "ai_overlay/strip_text.h"
#include "board/rank_font.h"

namespace vantorel::ai_overlay {

namespace {

using tracking::AiAdviceState;

ui::Hsla look(std::uint32_t rgb) { return ui::rgb(rgb); }

// The text shown instead of recommendations: the pending decision or the service's message.
const std::string* status_text(const AiAdviceState& state) {
  // Static, because the function hands out a pointer that must outlive the call. The pointer to a
  // message instead refers into `state`, so it is good only while that state is alive and
  // unchanged.
  static const std::string computing = kComputingText;
  if (std::holds_alternative<AiAdviceState::Computing>(state.value)) return &computing;
  if (const auto* message = std::get_if<AiAdviceState::Message>(&state.value)) {
    return &message->text;
  }
  // Idle and Items have no status text.
  return nullptr;
}

ui::Element normal_strip(const AiAdviceState& state) {
  ui::Element box =
      strip_box(strip_look::kBoxAlpha).h(32).px(4).rounded(8).flex_row().items_center().gap(8);
  if (const std::string* text = status_text(state)) {
    box = std::move(box).child(ui::div()
                                   .px(8)
                                   .text_size(12)
                                   .text_color(look(strip_look::kMuted))
                                   .whitespace_nowrap()
                                   .child(ui::text(*text)));
  }
  // For a pending decision or a message this list is empty, so the status text stays the only
  // child.
  return std::move(box).children(strip_items(state, true));
}

// Only the left corners are rounded, since render pushes the panel flush against the window's
// right edge.
ui::Element compact_panel(const AiAdviceState& state) {
  ui::Element box = strip_box(strip_look::kCompactBoxAlpha)
                        .w(140)
                        .p(4)
                        .rounded_tl(8)
                        .rounded_bl(8)
                        .flex_col()
                        .gap(1)
                        .child(ui::div()
                                   .h(20)
                                   .px(4)
                                   .flex_row()
                                   .items_center()
                                   .gap(3)
                                   .text_size(11)
                                   .font_weight(700)
                                   .text_color(look(strip_look::kMuted))
                                   .child(ui::text("✦"))
                                   .child(ui::text("AI建议")));
  if (const std::string* text = status_text(state)) {
    box = std::move(box).child(ui::div()
                                   .h(30)
                                   .flex_row()
                                   .center()
                                   .text_size(12)
                                   .text_color(look(strip_look::kMuted))
                                   .child(ui::text(*text)));
  }
  return std::move(box).children(strip_items(state, false));
}

}  // namespace

void AiStrip::set_state(tracking::AiAdviceState state, bool compact, ui::Context<AiStrip>& cx) {
  state_ = std::move(state);
  compact_ = compact;
  // Requests the redraw; without it the window would go on showing the old advice.
  cx.notify();
}

ui::Element AiStrip::render(ui::Window&, ui::Context<AiStrip>&) {
  ui::Element root =
      ui::div().size_full().flex_row().items_center().font_family(strip_look::kFontFamily);
  // An idle strip returns the bare root, without box or compact header, so nothing is painted.
  if (std::holds_alternative<AiAdviceState::Idle>(state_.value)) return root;
  if (compact_) return std::move(root).justify_end().child(compact_panel(state_));
  return std::move(root).justify_center().child(normal_strip(state_));
}

ui::Element strip_box(float background_alpha) {
  return ui::div()
      .bg(look(strip_look::kBox).opacity(background_alpha))
      .border_1()
      .border_color(look(strip_look::kBorder).opacity(strip_look::kBorderAlpha));
}

std::vector<ui::Element> strip_items(const AiAdviceState& state, bool wide) {
  std::vector<ui::Element> rows;
  const auto* items = std::get_if<AiAdviceState::Items>(&state.value);
  if (!items) return rows;
  // Caps long lists and also keeps the loop inside lists shorter than kShownItems.
  const std::size_t shown = std::min(items->items.size(), kShownItems);
  for (std::size_t i = 0; i < shown; ++i) rows.push_back(strip_item(i, items->items[i], wide));
  return rows;
}

ui::Element strip_item(std::size_t index, const tracking::AiAdviceItem& item, bool wide) {
  const StripItemText text = strip_item_text(item);
  const bool first = index == 0;
  // In the compact panel the label takes the width left over by the rate and may shrink below its
  // text width, so a long label cannot push the rate out of the row.
  ui::Element label =
      board::with_font(ui::div().whitespace_nowrap().child(ui::text(text.label)),
                       board::rank_font(board::kRankNumberWeight, true))
          .text_size(wide ? 15 : 14)
          .text_color(look(first ? strip_look::kFirstLabel : strip_look::kOtherLabel))
          .when(!wide, [](ui::Element e) { return std::move(e).flex_1().min_w_0(); });
  ui::Element row =
      ui::div()
          .flex_row()
          .items_center()
          .h(wide ? 28 : 26)
          .px(wide ? 8 : 6)
          .rounded(5)
          .when(!wide && first,
                [](ui::Element e) {
                  return std::move(e).bg(
                      look(strip_look::kFirstRate).opacity(strip_look::kHighlightAlpha));
                })
          .child(std::move(label));
  // A bid has an empty rate text, so its row ends here with the label as its one child.
  if (text.rate.empty()) return row;
  ui::Element rate = board::with_font(ui::div().whitespace_nowrap().child(ui::text(text.rate)),
                                      board::rank_font(board::kRankNumberWeight, false))
                         .text_size(11)
                         .text_color(look(first ? strip_look::kFirstRate : strip_look::kMuted))
                         .ml(wide ? 5 : 4)
                         .when(!wide, [](ui::Element e) {
                           // The fixed width that does not shrink, with the text pushed to its
                           // end, lines the rates up on the right from row to row.
                           return std::move(e).w(34).flex_none().flex_row().justify_end();
                         });
  return std::move(row).child(std::move(rate));
}

}  // namespace vantorel::ai_overlay
