/*
 * Computes the position, size, baseline and scrollable content size of a tree of element nodes
 * with a subset of the flexbox algorithm. Control starts at the root and recurses through measure,
 * which either only answers how large a node would be or also writes the result into its frame.
 * Containers go through layout_flex, whose steps share one FlexBox and must run in order: collect
 * items, break lines, resolve main sizes, size the cross axis, then place. Parents measure
 * children several times without performing, cache those answers in the node, and perform once the
 * final size is known.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantorel::ui {

namespace {

// Stands for "no maximum", so a missing max size passes through the clamps without a special case.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Wrapping tolerates rounding in the sizes it adds up.
constexpr float kWrapEpsilon = 0.01f;

// Resolved padding (p) and border (b) widths in pixels. The sums are what separates a border-box
// size from the inner size that content is laid out in.
struct BoxEdges {
  float pt = 0, pr = 0, pb = 0, pl = 0;
  float bt = 0, br = 0, bb = 0, bl = 0;
  float horizontal() const { return pl + pr + bl + br; }
  float vertical() const { return pt + pb + bt + bb; }
};

// Callers that pass no parent width here read only the border widths from the result, since those
// do not depend on it.
BoxEdges box_edges(const Style& s, std::optional<float> parent_w) {
  BoxEdges e;
  // Padding percentages refer to the containing block's width, on every side.
  e.pt = s.padding.top.resolve(parent_w).value_or(0);
  e.pr = s.padding.right.resolve(parent_w).value_or(0);
  e.pb = s.padding.bottom.resolve(parent_w).value_or(0);
  e.pl = s.padding.left.resolve(parent_w).value_or(0);
  e.bt = s.border_widths.top;
  e.br = s.border_widths.right;
  e.bb = s.border_widths.bottom;
  e.bl = s.border_widths.left;
  return e;
}

// The lower limit wins when the limits cross: clampf(5, 10, 8) takes min(5, 8) = 5, then max(10,
// 5) = 10.
float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
// An unset size becomes -1 in the cache key, which keeps "not decided" apart from a definite size
// of 0.
float key_of(std::optional<float> v) { return v ? *v : -1.f; }

bool is_absolute(const ElementNode& n) { return n.frame.style.position == Position::absolute; }

}  // namespace

// A root without its own width or height fills the viewport. Both sizes are handed over as
// definite, and measure takes definite sizes as they are, without applying the minimum and maximum
// of the style.
void LayoutEngine::layout_root(ElementNode& root, Size viewport) {
  const Style& s = root.frame.style;
  float w = s.width.resolve(viewport.width).value_or(viewport.width);
  float h = s.height.resolve(viewport.height).value_or(viewport.height);
  Constraint c{w, h, viewport.width, viewport.height, viewport.width, viewport.height};
  root.frame.position = {};
  measure(root, c, true);
}

// Returns the node's border-box size under the constraint. Sizes set by the parent win over the
// style's, and what is still open comes from the content. With perform it also writes the frame
// and lays out the subtree, so a parent calls it that way only after settling the child's size.
Size LayoutEngine::measure(ElementNode& n, const Constraint& c, bool perform) {
  float key[6] = {key_of(c.width), key_of(c.height),   c.avail_w,
                  c.avail_h,       key_of(c.parent_w), key_of(c.parent_h)};
  // A performing call must not stop at a cached answer, because it has to write the frames of the
  // whole subtree. For measuring calls the cache matters: each container measures its children
  // several times, so without it the work would multiply with nesting depth. The key holds only
  // the constraint, so an entry is right only while style, text and children stay unchanged.
  if (!perform) {
    for (const auto& e : n.measure_cache)
      if (std::memcmp(e.key, key, sizeof key) == 0) return e.result;
  }
  const Style& s = n.frame.style;
  BoxEdges e = box_edges(s, c.parent_w);
  // The minimum never drops below padding plus border, and the maximum never below the minimum.
  // With min_width 100 and max_width 80, both limits end up at 100.
  float min_w = std::max(s.min_width.resolve(c.parent_w).value_or(0), e.horizontal());
  float max_w = std::max(s.max_width.resolve(c.parent_w).value_or(kInf), min_w);
  float min_h = std::max(s.min_height.resolve(c.parent_h).value_or(0), e.vertical());
  float max_h = std::max(s.max_height.resolve(c.parent_h).value_or(kInf), min_h);

  // A width from the parent is used unclamped, so the parent must have applied the limits already.
  // Only a width from the node's own style is clamped here.
  std::optional<float> w = c.width;
  if (!w) {
    if (auto sw = s.width.resolve(c.parent_w)) w = clampf(*sw, min_w, max_w);
  }
  std::optional<float> h = c.height;
  if (!h) {
    if (auto sh = s.height.resolve(c.parent_h)) h = clampf(*sh, min_h, max_h);
  }
  std::optional<float> inner_w, inner_h;
  if (w) inner_w = std::max(0.f, *w - e.horizontal());
  if (h) inner_h = std::max(0.f, *h - e.vertical());
  // Without a definite size the content may use the offered space, but no more than the maximum
  // size allows. The edges come off afterwards, and the result is held at zero when they are
  // larger than the space.
  float avail_inner_w = (w ? *w : std::min(c.avail_w, max_w)) - e.horizontal();
  float avail_inner_h = (h ? *h : std::min(c.avail_h, max_h)) - e.vertical();
  avail_inner_w = std::max(0.f, avail_inner_w);
  avail_inner_h = std::max(0.f, avail_inner_h);

  Size content;
  switch (n.kind) {
    case ElementKind::text:
      content = measure_text(n, inner_w, avail_inner_w, false);
      break;
    case ElementKind::div:
    case ElementKind::view:
      // When performing with both sizes known, the content size is not needed: the performing pass
      // further down lays out the children anyway.
      if (!perform || !(w && h))
        content = layout_flex(n, inner_w, inner_h, avail_inner_w, avail_inner_h, false);
      break;
    default:
      break;
  }
  // An open width is the content plus edges, clamped. Content of 50 with edges of 20 gives 70, or
  // 60 under a maximum of 60, which leaves the content only 40; that is why the height is worked
  // out again below.
  Size result{w ? *w : clampf(content.width + e.horizontal(), min_w, max_w), 0};
  if (h) {
    result.height = *h;
  } else if (n.kind == ElementKind::text && !inner_w) {
    // The width may have been clamped: the height follows the width the text really gets.
    Size at = measure_text(n, std::max(0.f, result.width - e.horizontal()), avail_inner_w, false);
    result.height = clampf(at.height + e.vertical(), min_h, max_h);
  } else if ((n.kind == ElementKind::div || n.kind == ElementKind::view) && !w) {
    // Re-run at the width the node settled on, so wrapped content gets its real height.
    Size at = layout_flex(n, std::max(0.f, result.width - e.horizontal()), std::nullopt,
                          std::max(0.f, result.width - e.horizontal()), avail_inner_h, false);
    result.height = clampf(at.height + e.vertical(), min_h, max_h);
  } else {
    // Reached when the width was definite, so the content was already measured at its real width,
    // or for kinds without measured content, whose height is then just the edges raised to the
    // minimum.
    result.height = clampf(content.height + e.vertical(), min_h, max_h);
  }

  if (perform) {
    // The size has to be stored before layout_flex runs, because placement reads it for the
    // containing block of absolute children and for the baseline of an empty container.
    n.frame.size = result;
    float iw = std::max(0.f, result.width - e.horizontal());
    float ih = std::max(0.f, result.height - e.vertical());
    if (n.kind == ElementKind::text) {
      measure_text(n, iw, iw, true);
      n.frame.content_size = n.frame.size;
    } else if (n.kind == ElementKind::div || n.kind == ElementKind::view) {
      layout_flex(n, iw, ih, iw, ih, true);
    } else {
      n.frame.content_size = result;
    }
  } else {
    // The cache holds at most eight entries and drops the oldest first. The search is linear, so
    // the small limit also keeps lookups cheap.
    if (n.measure_cache.size() >= 8) n.measure_cache.erase(n.measure_cache.begin());
    ElementNode::MeasureCacheEntry entry;
    std::memcpy(entry.key, key, sizeof key);
    entry.result = result;
    n.measure_cache.push_back(entry);
  }
  return result;
}

// With a definite inner width the text is laid out at it. Otherwise it is tried on one unbounded
// run first, and wrapped at the available width only if it is too wide and its white space mode
// allows wrapping, so short text keeps its natural width.
Size LayoutEngine::measure_text(ElementNode& n, std::optional<float> inner_w, float avail_w,
                                bool perform) {
  const TextStyle& ts = n.frame.style.text;
  std::shared_ptr<const TextLayoutResult> tl;
  if (inner_w) {
    tl = text_.layout(n.text, ts, *inner_w);
  } else {
    tl = text_.layout(n.text, ts, std::nullopt);
    if (ts.white_space == WhiteSpace::normal && tl->size.width > avail_w && std::isfinite(avail_w))
      tl = text_.layout(n.text, ts, avail_w);
  }
  if (perform) {
    // Only the performing pass stores the layout, so the frame keeps the one made at the final
    // width and not one from a trial measurement.
    n.frame.text_layout = tl;
    n.frame.baseline = tl->first_baseline;
  }
  return tl->size;
}

// ---- flex containers
//
// A container is laid out in the steps of the flexbox algorithm, each its own function below:
// collect the in-flow items with their margins, bases and main-size limits; break them into
// lines; resolve each line's flexible lengths (grow or shrink); size the items on the cross
// axis; and, when the layout is performed rather than measured, align the lines in the cross
// axis, place each line's items (stretch, baseline, main-axis justification) and lay out the
// absolutely positioned children against the container.

struct LayoutEngine::FlexItem {
  // Points at the child's node without owning it; the item lives only for one layout_flex call.
  ElementNode* node;
  // Margins turned to the container's axes: in a row main start is left and cross start is top, in
  // a column the reverse.
  float m_main_start, m_main_end, m_cross_start, m_cross_end;
  // Border-box main sizes. The basis is the starting size, hypo is the basis within its limits,
  // and target is the size after growing or shrinking.
  float basis, min_main, max_main, hypo, target;
  // Set only when the item's style gives a cross size. Such an item is not stretched, even if its
  // alignment says so.
  std::optional<float> def_cross;
  float min_cross, max_cross;
  float cross = 0;
  // The size a grow or shrink round gave before clamping, to decide what freezes next.
  float unclamped = 0;
  Align align;
  // A frozen item's target is final; it takes no further part in sharing free space.
  bool frozen = false;
  float outer_hypo() const { return hypo + m_main_start + m_main_end; }
  float outer_target() const { return target + m_main_start + m_main_end; }
  float outer_cross() const { return cross + m_cross_start + m_cross_end; }
};

// A half-open range of indices into the items of the FlexBox, so consecutive lines cover the items
// in order without gaps.
struct LayoutEngine::FlexLine {
  std::size_t begin = 0, end = 0;
  // The main size the line's items are fitted into.
  float main_space = 0;
  // Starts as the largest cross margin box in the line and may be enlarged later by stretching, by
  // a known container size or by baseline alignment.
  float cross = 0;
  std::size_t count() const { return end - begin; }
};

// The working state that the layout steps hand to each other. layout_flex fills it by position, so
// the order of the members must match the initializer there.
struct LayoutEngine::FlexBox {
  ElementNode& node;
  const Style& style;
  bool row, wrap;
  std::optional<float> inner_w, inner_h;
  // Inner sizes of the container along its axes; empty when that size still depends on the
  // content.
  std::optional<float> main_def, cross_def;
  float avail_main, avail_cross;
  float gap_main, gap_cross;
  std::vector<FlexItem> items;
  std::vector<ElementNode*> absolutes;
  std::vector<FlexLine> lines;

  // Three items with a gap of 8 give 16. The check for an empty line matters because count() is
  // unsigned and subtracting one from zero would wrap to a huge number.
  float gaps(const FlexLine& l) const {
    return l.end > l.begin ? gap_main * static_cast<float>(l.count() - 1) : 0;
  }
  // Margin boxes of the line's items at their resolved sizes, plus the gaps between them.
  float used_main(const FlexLine& l) const {
    float used = gaps(l);
    for (std::size_t i = l.begin; i < l.end; ++i) used += items[i].outer_target();
    return used;
  }
  // Leaves width and height open and the available space at zero; callers must fill in what
  // applies to their axis.
  Constraint child_constraint() const {
    Constraint c{};
    c.parent_w = inner_w;
    c.parent_h = inner_h;
    return c;
  }
};

Size LayoutEngine::layout_flex(ElementNode& n, std::optional<float> inner_w,
                               std::optional<float> inner_h, float avail_w, float avail_h,
                               bool perform) {
  const Style& s = n.frame.style;
  const bool row = s.direction == FlexDirection::row;
  FlexBox box{n,
              s,
              row,
              s.wrap == FlexWrap::wrap,
              inner_w,
              inner_h,
              row ? inner_w : inner_h,
              row ? inner_h : inner_w,
              row ? avail_w : avail_h,
              row ? avail_h : avail_w,
              row ? s.gap_x : s.gap_y,
              row ? s.gap_y : s.gap_x,
              {},
              {},
              {}};
  collect_flex_items(box);
  break_flex_lines(box);
  for (FlexLine& line : box.lines) resolve_flexible_lengths(box, line);
  size_flex_cross(box);

  // The longest line decides the main size, while the cross sizes add up with a gap before every
  // line but the first.
  float content_main = 0, content_cross = 0;
  for (std::size_t li = 0; li < box.lines.size(); ++li) {
    content_main = std::max(content_main, box.used_main(box.lines[li]));
    content_cross += box.lines[li].cross + (li > 0 ? box.gap_cross : 0);
  }
  const Size content = row ? Size{content_main, content_cross} : Size{content_cross, content_main};
  if (!perform) return content;

  place_flex_lines(box, content_cross);
  // Absolute children refer to the padding box, which is the border box without its borders: a
  // width of 200 with borders of 2 gives 196. They are laid out last and do not affect the
  // returned content size.
  const BoxEdges e = box_edges(s, std::nullopt);
  const float cb_w = n.frame.size.width - e.bl - e.br;
  const float cb_h = n.frame.size.height - e.bt - e.bb;
  for (ElementNode* a : box.absolutes) layout_absolute(n, *a, cb_w, cb_h);
  return content;
}

// Turns each in-flow child into an item with axis-relative margins and limits, and sets absolute
// children aside. Finding a content-based size measures the child, so this step can recurse
// through the subtree.
void LayoutEngine::collect_flex_items(FlexBox& box) {
  const Style& s = box.style;
  const bool row = box.row;
  box.items.reserve(box.node.children.size());
  for (Element& child_el : box.node.children) {
    ElementNode& child = child_el.node();
    if (is_absolute(child)) {
      box.absolutes.push_back(&child);
      continue;
    }
    const Style& cs = child.frame.style;
    FlexItem it{};
    it.node = &child;
    // Percentage margins refer to the inner width on all four sides, top and bottom included.
    auto margin = [&](const Length& l) { return l.resolve(box.inner_w).value_or(0); };
    float ml = margin(cs.margin.left), mr = margin(cs.margin.right);
    float mt = margin(cs.margin.top), mb = margin(cs.margin.bottom);
    it.m_main_start = row ? ml : mt;
    it.m_main_end = row ? mr : mb;
    it.m_cross_start = row ? mt : ml;
    it.m_cross_end = row ? mb : mr;
    const Length& main_len = row ? cs.width : cs.height;
    const Length& cross_len = row ? cs.height : cs.width;
    const Length& min_main_len = row ? cs.min_width : cs.min_height;
    const Length& max_main_len = row ? cs.max_width : cs.max_height;
    const Length& min_cross_len = row ? cs.min_height : cs.min_width;
    const Length& max_cross_len = row ? cs.max_height : cs.max_width;
    it.align = cs.align_self.value_or(s.align_items);
    it.min_cross = min_cross_len.resolve(box.cross_def).value_or(0);
    it.max_cross = max_cross_len.resolve(box.cross_def).value_or(kInf);
    if (auto dc = cross_len.resolve(box.cross_def))
      it.def_cross = clampf(*dc, it.min_cross, it.max_cross);
    // A stretched item with a known line size measures at that size (text wraps to it).
    std::optional<float> measure_cross = it.def_cross;
    // Limited to containers that do not wrap, because the cross size of a wrapped line is unknown
    // until its items have been measured.
    if (!measure_cross && it.align == Align::stretch && box.cross_def && !box.wrap)
      measure_cross =
          clampf(*box.cross_def - it.m_cross_start - it.m_cross_end, it.min_cross, it.max_cross);
    const float avail_item_main = box.avail_main - it.m_main_start - it.m_main_end;
    const float avail_item_cross =
        (measure_cross ? *measure_cross : box.avail_cross - it.m_cross_start - it.m_cross_end);

    // Measures the child with its main size left open and returns what it takes on the main axis
    // for the given space.
    auto content_main = [&](float avail_for_main) {
      Constraint c = box.child_constraint();
      if (row) {
        c.height = measure_cross;
        c.avail_w = avail_for_main;
        c.avail_h = avail_item_cross;
      } else {
        c.width = measure_cross;
        c.avail_w = avail_item_cross;
        c.avail_h = avail_for_main;
      }
      Size sz = measure(child, c, false);
      return row ? sz.width : sz.height;
    };

    std::optional<float> def_main = main_len.resolve(box.main_def);
    it.max_main = max_main_len.resolve(box.main_def).value_or(kInf);
    // The starting size is the flex basis if it resolves, then the width or height along the main
    // axis, then the content.
    if (auto b = cs.basis.resolve(box.main_def)) {
      it.basis = *b;
    } else if (def_main) {
      it.basis = *def_main;
    } else {
      it.basis = content_main(avail_item_main);
    }
    if (auto mm = min_main_len.resolve(box.main_def)) {
      it.min_main = *mm;
    } else {
      Overflow ov = row ? cs.overflow_x : cs.overflow_y;
      // An item that clips or scrolls may shrink past its content. The other branch measures a row
      // item with zero available width, which makes wrapping text as narrow as it gets.
      if (ov != Overflow::visible) {
        it.min_main = 0;
      } else {
        // The automatic minimum: an item does not shrink below its content.
        float content_min = row ? content_main(0) : content_main(avail_item_main);
        if (def_main) content_min = std::min(content_min, *def_main);
        it.min_main = std::min(content_min, it.max_main);
      }
    }
    BoxEdges ce = box_edges(cs, box.inner_w);
    // Sizes are border-box, so even an item with a minimum of 0 keeps room for its own padding and
    // border.
    it.min_main = std::max(it.min_main, row ? ce.horizontal() : ce.vertical());
    // The minimum beats the maximum here too: a basis of 50 with minimum 60 and maximum 40 gives
    // 60. The target starts at the same value, because the flexing step returns early when there
    // is nothing to share.
    it.hypo = clampf(it.basis, it.min_main, std::max(it.min_main, it.max_main));
    it.target = it.hypo;
    box.items.push_back(it);
  }
}

// Fills lines greedily by hypothetical size. With a limit of 100, a gap of 10 and three items of
// 45, the first two use exactly 100 and the third, at 155, starts a new line.
void LayoutEngine::break_flex_lines(FlexBox& box) {
  const float limit = box.main_def ? *box.main_def : box.avail_main;
  std::size_t start = 0;
  float used = 0;
  for (std::size_t i = 0; i < box.items.size(); ++i) {
    float outer = box.items[i].outer_hypo();
    // The test i > start keeps at least one item in each line, so an item wider than the limit
    // gets a line of its own instead of an endless supply of empty ones.
    if (box.wrap && i > start && used + box.gap_main + outer > limit + kWrapEpsilon) {
      box.lines.push_back({start, i});
      start = i;
      used = outer;
    } else {
      used += (i > start ? box.gap_main : 0) + outer;
    }
  }
  // There is at least one line even without items, so later steps may rely on lines[0] and divide
  // by the line count.
  if (start < box.items.size() || box.lines.empty()) box.lines.push_back({start, box.items.size()});
}

// Settles the target size of every item in one line. With an open main size, the space is the
// items' own sum unless that exceeds a finite available size; so items can shrink then, but grow
// only in a container of definite size.
void LayoutEngine::resolve_flexible_lengths(FlexBox& box, FlexLine& line) {
  const float gaps = box.gaps(line);
  float sum_outer = gaps;
  for (std::size_t i = line.begin; i < line.end; ++i) sum_outer += box.items[i].outer_hypo();
  float space;
  if (box.main_def)
    space = *box.main_def;
  else if (std::isfinite(box.avail_main) && sum_outer > box.avail_main)
    space = box.avail_main;
  else
    space = sum_outer;
  line.main_space = space;
  const float free = space - sum_outer;
  if (std::fabs(free) < 1e-4f) return;
  const bool growing = free > 0;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& it = box.items[i];
    const Style& cs = it.node->frame.style;
    float factor = growing ? cs.grow : cs.shrink;
    // Items that cannot follow the direction are frozen from the start: those with a factor of
    // zero, and those whose limit already pushed them the other way. When growing, a basis of 80
    // with a maximum of 50 stays at 50.
    it.frozen = factor == 0 || (growing && it.basis > it.hypo) || (!growing && it.basis < it.hypo);
    it.target = it.hypo;
  }
  // Distribute the free space over the unfrozen items; items that a limit clamps freeze, and
  // the rest share again, until no limit is violated.
  for (int round = 0; round < 16; ++round) {
    float fixed = gaps, sum_factor = 0;
    bool any = false;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = box.items[i];
      const Style& cs = it.node->frame.style;
      if (it.frozen) {
        fixed += it.outer_target();
      } else {
        any = true;
        // Unfrozen items count at their basis, not their last target, since each round shares the
        // space afresh.
        fixed += it.basis + it.m_main_start + it.m_main_end;
        // Shrinking is weighted by basis, so large items give up more: with equal factors, bases
        // of 100 and 300 losing 80 in total give up 20 and 60.
        sum_factor += growing ? cs.grow : cs.shrink * it.basis;
      }
    }
    if (!any) break;
    const float remaining = space - fixed;
    float violation = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = box.items[i];
      if (it.frozen) continue;
      const Style& cs = it.node->frame.style;
      float share = 0;
      // The sum is zero when all the shrinking items have a basis of zero; they then get no share,
      // which avoids a division by zero.
      if (sum_factor > 0)
        share = growing ? remaining * cs.grow / sum_factor
                        : remaining * cs.shrink * it.basis / sum_factor;
      float t = it.basis + share;
      float clamped = clampf(t, it.min_main, std::max(it.min_main, it.max_main));
      violation += clamped - t;
      it.target = clamped;
      it.unclamped = t;
    }
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = box.items[i];
      if (it.frozen) continue;
      // The sign of the total tells which limits dominate. If positive, only items raised to their
      // minimum freeze; if negative, only those cut to their maximum. The others may still change
      // when the space is shared again.
      if (violation == 0 || (violation > 0 && it.target > it.unclamped) ||
          (violation < 0 && it.target < it.unclamped))
        it.frozen = true;
    }
    if (violation == 0) break;
  }
}

// Runs after the main sizes are settled, since an item's height in a row depends on the width it
// finally got, as with wrapped text.
void LayoutEngine::size_flex_cross(FlexBox& box) {
  const bool row = box.row;
  for (FlexLine& line : box.lines) {
    line.cross = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = box.items[i];
      if (it.def_cross) {
        it.cross = *it.def_cross;
      } else {
        Constraint c = box.child_constraint();
        float avail_c = box.avail_cross - it.m_cross_start - it.m_cross_end;
        if (row) {
          c.width = it.target;
          c.avail_w = it.target;
          c.avail_h = avail_c;
        } else {
          c.height = it.target;
          c.avail_w = avail_c;
          c.avail_h = it.target;
          // The same stretch condition as during collection, so the item is measured at the width
          // it will be given when placed.
          if (it.align == Align::stretch && box.cross_def && !box.wrap) {
            c.width = clampf(*box.cross_def - it.m_cross_start - it.m_cross_end, it.min_cross,
                             it.max_cross);
          }
        }
        Size sz = measure(*it.node, c, false);
        it.cross = clampf(row ? sz.height : sz.width, it.min_cross, it.max_cross);
      }
      line.cross = std::max(line.cross, it.outer_cross());
    }
  }
  // A single line fills a container whose cross size is known.
  if (!box.wrap && box.cross_def && !box.lines.empty()) box.lines[0].cross = *box.cross_def;
}

// Distributes spare cross space among the lines of a wrapping container. It must run before the
// items are laid out, because stretching makes the lines taller and stretched items take their
// size from them.
LayoutEngine::LineSpacing LayoutEngine::align_flex_lines(FlexBox& box, float content_cross) {
  LineSpacing out;
  if (!box.wrap) return out;
  const float container_cross = box.cross_def.value_or(content_cross);
  const float free_cross = container_cross - content_cross;
  const auto nl = static_cast<float>(box.lines.size());
  switch (box.style.align_content) {
    case AlignContent::stretch:
      // Spare space of 100 over two lines makes each 50 taller.
      if (free_cross > 0)
        for (FlexLine& line : box.lines) line.cross += free_cross / nl;
      break;
    case AlignContent::center:
      out.offset = free_cross / 2;
      break;
    case AlignContent::end:
      out.offset = free_cross;
      break;
    case AlignContent::space_between:
      if (free_cross > 0 && box.lines.size() > 1) out.spacing = free_cross / (nl - 1);
      break;
    case AlignContent::space_around:
      // With 60 free and three lines, the spacing is 20 and the first line starts at 10. Without
      // spare space the lines are centred and overflow on both sides.
      if (free_cross > 0) {
        out.spacing = free_cross / nl;
        out.offset = out.spacing / 2;
      } else {
        out.offset = free_cross / 2;
      }
      break;
    case AlignContent::start:
      break;
  }
  return out;
}

// Only space left after flexing is distributed here, so a line whose items grew to fill it gets no
// offset. The spacing comes on top of the regular gap, which used_main has already counted.
LayoutEngine::LineSpacing LayoutEngine::justify_flex_line(const FlexBox& box,
                                                          const FlexLine& line) {
  const float space = box.main_def.value_or(line.main_space);
  // Negative free space is kept: justified content then overflows towards the start or both
  // sides instead of being clamped.
  const float free = space - box.used_main(line);
  const auto count = static_cast<float>(line.count());
  LineSpacing out;
  switch (box.style.justify) {
    case Justify::start:
      break;
    case Justify::end:
      out.offset = free;
      break;
    case Justify::center:
      out.offset = free / 2;
      break;
    case Justify::space_between:
      if (free > 0 && line.count() > 1) out.spacing = free / (count - 1);
      break;
    case Justify::space_around:
      if (free > 0) {
        out.spacing = free / count;
        out.offset = out.spacing / 2;
      } else {
        out.offset = free / 2;
      }
      break;
    case Justify::space_evenly:
      // With 80 free and three items there are four equal spaces of 20, including the ones before
      // the first and after the last item.
      if (free > 0) {
        out.spacing = free / (count + 1);
        out.offset = out.spacing;
      } else {
        out.offset = free / 2;
      }
      break;
  }
  return out;
}

void LayoutEngine::lay_out_flex_line(FlexBox& box, FlexLine& line, float& max_baseline) {
  const bool row = box.row;
  // Stretch, then lay each item out at its final size so its baseline is known.
  max_baseline = 0;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& it = box.items[i];
    if (it.align == Align::stretch && !it.def_cross)
      it.cross = clampf(line.cross - it.m_cross_start - it.m_cross_end, it.min_cross, it.max_cross);
    Constraint c = box.child_constraint();
    c.width = row ? it.target : it.cross;
    c.height = row ? it.cross : it.target;
    c.avail_w = *c.width;
    c.avail_h = *c.height;
    // Both sizes are definite now, so this lays out the child's whole subtree and sets its
    // baseline, which must not be read earlier.
    measure(*it.node, c, true);
    if (it.align == Align::baseline && row)
      max_baseline = std::max(max_baseline, it.m_cross_start + it.node->frame.baseline);
  }
  if (row) {
    // Baseline-aligned items may need a taller line than their margin boxes.
    float line_needed = line.cross;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = box.items[i];
      // Without margins, two items 30 tall with baselines at 10 and 20 need a line of 40: the
      // first is moved down by 10 to meet the other's baseline.
      if (it.align == Align::baseline)
        line_needed =
            std::max(line_needed, max_baseline - it.node->frame.baseline + it.outer_cross());
    }
    line.cross = line_needed;
  }
}

// Walks the lines along the cross axis and the items along the main axis, and writes each child's
// position relative to the container's border-box corner.
void LayoutEngine::place_flex_lines(FlexBox& box, float content_cross) {
  ElementNode& n = box.node;
  const Style& s = box.style;
  const bool row = box.row;
  const LineSpacing lines_spacing = align_flex_lines(box, content_cross);
  const BoxEdges e = box_edges(s, std::nullopt);
  const float origin_x = e.bl + s.padding.left.resolve(std::nullopt).value_or(0);
  const float origin_y = e.bt + s.padding.top.resolve(std::nullopt).value_or(0);

  float cursor_cross = lines_spacing.offset;
  float extent_main = 0, extent_cross = 0;
  for (FlexLine& line : box.lines) {
    float max_baseline = 0;
    lay_out_flex_line(box, line, max_baseline);
    const LineSpacing main = justify_flex_line(box, line);
    float cursor = main.offset;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = box.items[i];
      float main_pos = cursor + it.m_main_start;
      cursor += it.outer_target() + box.gap_main + main.spacing;
      float cross_pos = cursor_cross;
      switch (it.align) {
        case Align::start:
        case Align::stretch:
          cross_pos += it.m_cross_start;
          break;
        case Align::end:
          cross_pos += line.cross - it.cross - it.m_cross_end;
          break;
        case Align::center:
          cross_pos += (line.cross - it.outer_cross()) / 2 + it.m_cross_start;
          break;
        case Align::baseline:
          // The item's own margin is not added, because max_baseline already includes the cross
          // start margins. In a column baseline alignment acts like start.
          if (row)
            cross_pos += max_baseline - it.node->frame.baseline;
          else
            cross_pos += it.m_cross_start;
          break;
      }
      Point p = row ? Point{main_pos, cross_pos} : Point{cross_pos, main_pos};
      const Style& cs = it.node->frame.style;
      // Relative offsets move the item without affecting its siblings.
      if (auto l = cs.inset.left.resolve(box.inner_w))
        p.x += *l;
      else if (auto r = cs.inset.right.resolve(box.inner_w))
        p.x -= *r;
      if (auto t = cs.inset.top.resolve(box.inner_h))
        p.y += *t;
      else if (auto bt = cs.inset.bottom.resolve(box.inner_h))
        p.y -= *bt;
      it.node->frame.position = {origin_x + p.x, origin_y + p.y};
      // The extents use the position before relative offsets, so a shifted item does not change
      // the content size.
      extent_main = std::max(extent_main, main_pos + it.target + it.m_main_end);
      extent_cross = std::max(extent_cross, cross_pos + it.cross + it.m_cross_end);
    }
    // Uses the line's cross size after lay_out_flex_line, so a line made taller by baselines
    // pushes the following ones along.
    cursor_cross += line.cross + box.gap_cross + lines_spacing.spacing;
  }

  // The container's baseline is its first item's.
  if (!box.items.empty())
    n.frame.baseline = box.items[0].node->frame.position.y + box.items[0].node->frame.baseline;
  else
    n.frame.baseline = n.frame.size.height;

  const float pad_r = s.padding.right.resolve(std::nullopt).value_or(0);
  const float pad_b = s.padding.bottom.resolve(std::nullopt).value_or(0);
  const Size extent = row ? Size{extent_main, extent_cross} : Size{extent_cross, extent_main};
  // Covers the far edges of the items plus padding and border on both sides. It can exceed the
  // frame's size when children overflow; absolute children are not counted.
  n.frame.content_size = {origin_x + extent.width + pad_r + e.br,
                          origin_y + extent.height + pad_b + e.bb};
}

// Sizes and places one out-of-flow child against the container's padding box, whose size is cb_w
// by cb_h.
void LayoutEngine::layout_absolute(ElementNode& n, ElementNode& child, float cb_w, float cb_h) {
  const Style& cs = child.frame.style;
  const Style& s = n.frame.style;
  auto ins = [](const Length& l, float base) { return l.resolve(base); };
  std::optional<float> l = ins(cs.inset.left, cb_w), r = ins(cs.inset.right, cb_w);
  std::optional<float> t = ins(cs.inset.top, cb_h), b = ins(cs.inset.bottom, cb_h);
  float ml = cs.margin.left.resolve(cb_w).value_or(0),
        mr = cs.margin.right.resolve(cb_w).value_or(0);
  float mt = cs.margin.top.resolve(cb_w).value_or(0),
        mb = cs.margin.bottom.resolve(cb_w).value_or(0);
  std::optional<float> w = cs.width.resolve(cb_w);
  std::optional<float> h = cs.height.resolve(cb_h);
  // Opposite insets set the size only if the style does not: a box of 200 with left 10, right 20
  // and no margins gives 170.
  if (!w && l && r) w = std::max(0.f, cb_w - *l - *r - ml - mr);
  if (!h && t && b) h = std::max(0.f, cb_h - *t - *b - mt - mb);
  Constraint c;
  c.parent_w = cb_w;
  c.parent_h = cb_h;
  c.avail_w = std::max(0.f, cb_w - l.value_or(0) - r.value_or(0) - ml - mr);
  c.avail_h = std::max(0.f, cb_h - t.value_or(0) - b.value_or(0) - mt - mb);
  if (w) {
    float min_w = cs.min_width.resolve(cb_w).value_or(0),
          max_w = cs.max_width.resolve(cb_w).value_or(kInf);
    // The limits are applied here because measure accepts a definite size as it is. A size left
    // open is clamped by measure instead.
    w = clampf(*w, min_w, std::max(min_w, max_w));
  }
  if (h) {
    float min_h = cs.min_height.resolve(cb_h).value_or(0),
          max_h = cs.max_height.resolve(cb_h).value_or(kInf);
    h = clampf(*h, min_h, std::max(min_h, max_h));
  }
  c.width = w;
  c.height = h;
  // The first call finds the size on any open axis, and the second lays out the subtree with both
  // sizes fixed.
  Size sz = measure(child, c, false);
  c.width = sz.width;
  c.height = sz.height;
  measure(child, c, true);
  float border_l = s.border_widths.left, border_t = s.border_widths.top;
  float x, y;
  // The start inset wins over the end inset. With a left border of 2, a box of 196, right 10 and a
  // width of 50, x is 2 + 196 - 10 - 50 = 138. With neither inset the child sits at the
  // container's padding edge plus its margin, not after its siblings.
  if (l)
    x = border_l + *l + ml;
  else if (r)
    x = border_l + cb_w - *r - mr - sz.width;
  else
    x = border_l + s.padding.left.resolve(cb_w).value_or(0) + ml;
  if (t)
    y = border_t + *t + mt;
  else if (b)
    y = border_t + cb_h - *b - mb - sz.height;
  else
    y = border_t + s.padding.top.resolve(cb_w).value_or(0) + mt;
  child.frame.position = {x, y};
}

}  // namespace vantorel::ui
