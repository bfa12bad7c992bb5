#pragma once

#include "ui/element.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantorel::widgets {

// The lines of a text: split at each line feed, a carriage return directly before a line feed
// dropped with it (any other stays in its line). A final line feed ends the last line without
// starting an empty one; an empty text has no lines; two line feeds in a row give an empty line.
std::vector<std::string> split_note_lines(std::string_view text);

// One plain container per line of `text`, holding the line (release notes: the caller styles the
// list as a whole).
std::vector<ui::Element> note_lines(std::string_view text);

}  // namespace vantorel::widgets
