/*
 * Cuts a text into lines by walking a view forward, copying out a line at a time, and wraps the
 * lines in containers.
 */
#include "widgets/note_lines.h"

namespace vantorel::widgets {

std::vector<std::string> split_note_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // The last line has to leave the loop here: npos + 1 would wrap to 0, remove nothing and
    // repeat the same line forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<ui::Element> note_lines(std::string_view text) {
  std::vector<ui::Element> out;
  for (std::string& line : split_note_lines(text)) out.push_back(ui::div().child(std::move(line)));
  return out;
}

}  // namespace vantorel::widgets
