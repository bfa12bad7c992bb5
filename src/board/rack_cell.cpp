/*
 * Builds one rack column as a card face over a count line. rack_cell_look picks the colours and
 * the count text, the caller's size gives the measures, and with_font then sets the font of each
 * part.
 */
#include "board/rack_cell.h"

#include <string>

#include "board/board_look.h"
#include "board/rank_font.h"

namespace vantorel::board {

ui::Element rack_cell(const std::optional<RankCounts>& counts, std::size_t rank,
                      const RackCellSize& size) {
  const RackCellLook look = rack_cell_look(counts, rank);
  // A rank above 14 has an empty label, so its face is blank and the count below shows the dash.
  ui::Element face = ui::div()
                         .h(size.face_height)
                         .rounded(size.face_radius)
                         .flex_row()
                         .center()
                         .bg(ui::rgb(look.face))
                         .text_color(ui::rgb(look.label_color))
                         .text_size(size.label_font_size)
                         .child(ui::text(std::string(rank_label(rank))));
  ui::Element count = ui::div()
                          .h(size.count_height)
                          .flex_row()
                          .center()
                          .text_size(size.count_font_size)
                          .text_color(ui::rgb(look.count_color))
                          .child(ui::text(look.count_text));
  // Ligatures are on for the face, so the label "10" is drawn as one glyph, and off for the count
  // line, where digits stay separate.
  return ui::div()
      .flex_col()
      .child(with_font(std::move(face), rank_font(kRankFaceWeight, true)))
      .child(with_font(std::move(count), rank_font(kRankNumberWeight, false)));
}

}  // namespace vantorel::board
