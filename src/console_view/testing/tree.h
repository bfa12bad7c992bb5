#pragma once

// Test support: questions about the laid-out element tree that the pages' tests ask again and
// again (the texts under an element, its tab stops, its clickable children).

#include <functional>
#include <string>
#include <vector>

#include "ui/element.h"

namespace vantorel::console_view::testing {

inline void visit(const ui::ElementNode& n, const std::function<void(const ui::ElementNode&)>& f) {
  f(n);
  for (const ui::Element& c : n.children) visit(c.node(), f);
}

// Every text under `n`, joined in paint order.
inline std::string texts(const ui::ElementNode& n) {
  std::string out;
  visit(n, [&](const ui::ElementNode& e) {
    if (e.kind == ui::ElementKind::text) out += e.text;
  });
  return out;
}

// The tab indexes of the tab stops under `n`, in paint order.
inline std::vector<int> tab_stops(const ui::ElementNode& n) {
  std::vector<int> out;
  visit(n, [&](const ui::ElementNode& e) {
    if (e.tab_index && e.tab_stop.value_or(false)) out.push_back(*e.tab_index);
  });
  return out;
}

// The ids of the elements under `n` with a click handler.
inline std::vector<std::string> clickable(const ui::ElementNode& n) {
  std::vector<std::string> out;
  visit(n, [&](const ui::ElementNode& e) {
    if (!e.click.empty()) out.push_back(e.id);
  });
  return out;
}

}  // namespace vantorel::console_view::testing
