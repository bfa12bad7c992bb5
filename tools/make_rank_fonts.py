#!/usr/bin/python3
"""Writes the two "Vantorel Rank" fonts that the program embeds for card ranks.

  /usr/bin/python3 tools/make_rank_fonts.py            rewrite assets/fonts/*.ttf
  /usr/bin/python3 tools/make_rank_fonts.py --out DIR  write the fonts into DIR instead
  /usr/bin/python3 tools/make_rank_fonts.py --check    fail when the committed fonts differ from
                                                       what this script writes, or break the rules
                                                       the program relies on

Needs Debian's python3-fonttools. Both faces (Semibold 600, ExtraBold 800) map exactly space, 0-9,
A, J, K, Q, 小 and 大; a "liga" feature turns "1" "0" into the single glyph "ten.rank", a condensed
"10" about as wide as one character. The outlines are drawn here from a few geometric primitives
(straight strokes, elliptical rings and arcs, tapered quadratic strokes) that overlap freely: the
glyphs are filled with the non-zero rule, so a union needs no boolean operations. Every value that
could change between runs (the head table's timestamps) is fixed, so the output is byte-for-byte
reproducible.
"""
import math
import pathlib
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPointPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import flagOverlapSimple

ROOT = pathlib.Path(__file__).resolve().parent.parent
FONT_DIR = ROOT / "assets" / "fonts"

FAMILY = "Vantorel Rank"
UNITS_PER_EM = 1000
CAP = 700  # digits and capitals
OVERSHOOT = 10  # round shapes reach a little past the baseline and the cap line
ASCENT = 850  # with the descent, centres the cap height in the em box
DESCENT = -150
# 2024-01-01 00:00:00 UTC in seconds since 1904-01-01, the epoch of the head table.
FIXED_TIMESTAMP = 3786825600
USE_TYPO_METRICS = 1 << 7
REGULAR_STYLE = 1 << 6

GLYPH_ORDER = [".notdef", "space", "zero", "one", "two", "three", "four", "five", "six", "seven",
               "eight", "nine", "A", "J", "K", "Q", "uni5C0F", "uni5927", "ten.rank"]
CHARACTERS = {0x20: "space", 0x30: "zero", 0x31: "one", 0x32: "two", 0x33: "three", 0x34: "four",
              0x35: "five", 0x36: "six", 0x37: "seven", 0x38: "eight", 0x39: "nine", 0x41: "A",
              0x4A: "J", 0x4B: "K", 0x51: "Q", 0x5C0F: "uni5C0F", 0x5927: "uni5927"}
FEATURES = """
languagesystem DFLT dflt;
languagesystem latn dflt;

table GDEF {
  GlyphClassDef [zero one two three four five six seven eight nine A J K Q uni5C0F uni5927],
                [ten.rank], , ;
} GDEF;

feature liga {
  sub one zero by ten.rank;
} liga;
"""


class Weight:
    def __init__(self, style, weight_class, stem, bar, digit_width, widen):
        self.style = style  # the subfamily name
        self.weight_class = weight_class
        self.stem = stem  # thickness of vertical strokes
        self.bar = bar  # thickness of horizontal strokes
        self.digit_width = digit_width  # advance of every digit (tabular figures)
        self.widen = widen  # added to the letters' and the ligature's advances
        self.side = 44  # side bearing of the digits

    @property
    def file_name(self):
        return "VantorelRank-" + self.style + ".ttf"


WEIGHTS = [
    Weight("Semibold", 600, stem=108, bar=92, digit_width=600, widen=0),
    Weight("ExtraBold", 800, stem=152, bar=126, digit_width=636, widen=36),
]


# ---- geometry: contours are lists of (x, y, on_curve) points

def unit(dx, dy):
    length = math.hypot(dx, dy)
    return dx / length, dy / length


def intersect(p, d, q, e):
    """Where the line through p with direction d meets the line through q with direction e."""
    det = d[0] * (-e[1]) - d[1] * (-e[0])
    if abs(det) < 1e-9:
        return p
    t = ((q[0] - p[0]) * (-e[1]) - (q[1] - p[1]) * (-e[0])) / det
    return p[0] + d[0] * t, p[1] + d[1] * t


def signed_area(contour):
    area = 0.0
    for i, (x0, y0, _) in enumerate(contour):
        x1, y1, _ = contour[(i + 1) % len(contour)]
        area += x0 * y1 - x1 * y0
    return area / 2


class Shape:
    """A glyph's contours. Solid contours run clockwise and holes counter-clockwise, as TrueType
    wants; each primitive states which it adds and the orientation is fixed here."""

    def __init__(self):
        self.contours = []

    def add(self, points, hole=False):
        contour = [p if len(p) == 3 else (p[0], p[1], True) for p in points]
        clockwise = signed_area(contour) < 0
        if clockwise == hole:
            contour.reverse()
        self.contours.append(contour)
        return self

    def extend(self, other):
        self.contours.extend(other.contours)
        return self

    def map(self, f):
        """The same contours with every point moved by f (which must keep orientation)."""
        out = Shape()
        out.contours = [[(*f(x, y), on) for x, y, on in c] for c in self.contours]
        return out


def arc_points(cx, cy, rx, ry, a0, a1):
    """An elliptical arc from angle a0 to a1 (degrees; counter-clockwise when a1 > a0) as
    quadratic segments of at most 45 degrees: the affine image of circular arcs, whose control
    point sits where the end tangents cross."""
    sweep = a1 - a0
    n = max(1, math.ceil(abs(sweep) / 45 - 1e-9))
    step = sweep / n
    k = 1 / math.cos(math.radians(step / 2))
    pts = [(cx + rx * math.cos(math.radians(a0)), cy + ry * math.sin(math.radians(a0)), True)]
    for i in range(n):
        mid = math.radians(a0 + (i + 0.5) * step)
        end = math.radians(a0 + (i + 1) * step)
        pts.append((cx + rx * k * math.cos(mid), cy + ry * k * math.sin(mid), False))
        pts.append((cx + rx * math.cos(end), cy + ry * math.sin(end), True))
    return pts


def ring(shape, cx, cy, rx, ry, stem, bar):
    """An elliptical ring: sides `stem` thick, top and bottom `bar` thick."""
    shape.add(arc_points(cx, cy, rx, ry, 0, 360)[:-1])
    shape.add(arc_points(cx, cy, rx - stem, ry - bar, 0, 360)[:-1], hole=True)


def ring_arc(shape, cx, cy, rx, ry, stem, bar, a0, a1):
    """Part of a ring from angle a0 to a1, with radial terminals."""
    outer = arc_points(cx, cy, rx, ry, a0, a1)
    inner = arc_points(cx, cy, rx - stem, ry - bar, a1, a0)
    shape.add(outer + inner)


def ellipse_point(cx, cy, rx, ry, angle):
    a = math.radians(angle)
    return cx + rx * math.cos(a), cy + ry * math.sin(a)


HORIZONTAL = (1.0, 0.0)
VERTICAL = (0.0, 1.0)


def stroke(shape, p0, p1, thickness, cut0=None, cut1=None):
    """A straight stroke along p0-p1. Each end is cut along the given direction through its end
    point (HORIZONTAL, VERTICAL), or square when None."""
    d = unit(p1[0] - p0[0], p1[1] - p0[1])
    n = (-d[1], d[0])
    corners = []
    for side in (1, -1):
        a = (p0[0] + side * n[0] * thickness / 2, p0[1] + side * n[1] * thickness / 2)
        b = (p1[0] + side * n[0] * thickness / 2, p1[1] + side * n[1] * thickness / 2)
        edge = (b[0] - a[0], b[1] - a[1])
        if cut0 is not None:
            a = intersect(a, edge, p0, cut0)
        if cut1 is not None:
            b = intersect(b, edge, p1, cut1)
        corners.append((a, b))
    (a_left, b_left), (a_right, b_right) = corners
    shape.add([a_left, b_left, b_right, a_right])


def curve_stroke(shape, p0, c, p1, t0, t1, samples=12):
    """A stroke along the quadratic curve p0-c-p1, tapering from t0 to t1, with square ends.
    The edges are the centre line's samples moved along their normals, used as the off-curve
    points of a quadratic spline: smooth, and within a unit or two of the true offset."""
    def at(t):
        u = 1 - t
        x = u * u * p0[0] + 2 * u * t * c[0] + t * t * p1[0]
        y = u * u * p0[1] + 2 * u * t * c[1] + t * t * p1[1]
        dx = 2 * u * (c[0] - p0[0]) + 2 * t * (p1[0] - c[0])
        dy = 2 * u * (c[1] - p0[1]) + 2 * t * (p1[1] - c[1])
        nx, ny = unit(-dy, dx)
        half = (t0 + (t1 - t0) * t) / 2
        return (x + nx * half, y + ny * half), (x - nx * half, y - ny * half)

    left, right = [], []
    for i in range(samples + 1):
        a, b = at(i / samples)
        on = i in (0, samples)
        left.append((*a, on))
        right.append((*b, on))
    shape.add(left + list(reversed(right)))


def rect(shape, x0, y0, x1, y1, hole=False):
    shape.add([(x0, y0), (x0, y1), (x1, y1), (x1, y0)], hole=hole)


def slanted_width(thickness, dx, dy):
    """The horizontal width of a stroke of the given thickness running along (dx, dy)."""
    return thickness * math.hypot(dx, dy) / abs(dy)


# ---- glyphs: each returns (advance width, Shape)

def glyph_notdef(w):
    s = Shape()
    rect(s, 60, 0, 440, CAP)
    rect(s, 60 + w.bar, w.bar, 440 - w.bar, CAP - w.bar, hole=True)
    return 500, s


def glyph_space(w):
    return 260 + w.widen // 2, Shape()


def glyph_zero(w):
    s = Shape()
    cx = w.digit_width / 2
    ring(s, cx, CAP / 2, cx - w.side, CAP / 2 + OVERSHOOT, w.stem, w.bar)
    return w.digit_width, s


def one_outline(s, left, stem, tip_x, drop, thickness):
    """A "1": a stem whose top is cut by the flag, a diagonal running down to the left."""
    right = left + stem
    dx, dy = right - tip_x, drop
    tip_height = slanted_width(thickness, dy, dx)  # vertical extent of the cut flag end
    tip_top = CAP - drop
    tip_bottom = tip_top - tip_height
    join = tip_bottom + (left - tip_x) * dy / dx
    s.add([(right, 0), (right, CAP), (tip_x, tip_top), (tip_x, tip_bottom), (left, join),
           (left, 0)])


def glyph_one(w):
    s = Shape()
    cx = w.digit_width / 2
    left = cx - w.stem / 2 + 0.07 * w.digit_width
    one_outline(s, left, w.stem, w.side + 40, 175, w.bar * 1.05)
    return w.digit_width, s


def tangent_angle(cx, cy, rx, ry, through, lo, hi):
    """The angle in lo..hi (degrees) where the ellipse's tangent passes through the point."""
    def side(angle):
        x, y = ellipse_point(cx, cy, rx, ry, angle)
        a = math.radians(angle)
        tx, ty = -rx * math.sin(a), ry * math.cos(a)
        return (x - through[0]) * ty - (y - through[1]) * tx
    for _ in range(60):
        mid = (lo + hi) / 2
        if (side(lo) > 0) == (side(mid) > 0):
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def glyph_two(w):
    """A bowl whose stroke leaves as a tangent diagonal for the left end of the base."""
    s = Shape()
    cx = w.digit_width / 2
    rx, ry = cx - w.side - 6, 205
    cy = CAP + OVERSHOOT - ry
    irx, iry = rx - w.stem, ry - w.bar
    base_top = w.bar
    foot = (w.side, base_top)
    # Both edges of the diagonal are tangents, the upper one to the counter and the lower one to
    # the bowl, so the stroke leaves the curve without a kink.
    inner_angle = tangent_angle(cx, cy, irx, iry, foot, -89, 20)
    inner = ellipse_point(cx, cy, irx, iry, inner_angle)
    d = (inner[0] - foot[0], inner[1] - foot[1])
    foot_right = (foot[0] + slanted_width(w.stem * 1.04, *d), base_top)
    outer_angle = tangent_angle(cx, cy, rx, ry, foot_right, -89, 20)
    start = 158
    points = arc_points(cx, cy, rx, ry, start, outer_angle)
    points += [(*foot_right, True), (*foot, True)]
    points += arc_points(cx, cy, irx, iry, inner_angle, start)
    s.add(points)
    rect(s, w.side, 0, w.digit_width - w.side, base_top)
    return w.digit_width, s


def two_bowls(s, w, cx, waist, top_rx, bottom_rx, top_arc, bottom_arc):
    """The upper and lower bowls of a 3 or an 8, sharing the waist's horizontal stroke."""
    bar = w.bar
    top_ry = (CAP + OVERSHOOT - waist + bar / 2) / 2
    top_cy = CAP + OVERSHOOT - top_ry
    bottom_ry = (waist + bar / 2 + OVERSHOOT) / 2
    bottom_cy = bottom_ry - OVERSHOOT
    stem = w.stem * 0.94
    if top_arc is None:
        ring(s, cx, top_cy, top_rx, top_ry, stem, bar)
    else:
        ring_arc(s, cx, top_cy, top_rx, top_ry, stem, bar, *top_arc)
    if bottom_arc is None:
        ring(s, cx, bottom_cy, bottom_rx, bottom_ry, w.stem, bar)
    else:
        ring_arc(s, cx, bottom_cy, bottom_rx, bottom_ry, w.stem, bar, *bottom_arc)


def glyph_three(w):
    s = Shape()
    cx = w.digit_width / 2
    waist = 398
    rx = cx - w.side
    two_bowls(s, w, cx, waist, rx * 0.88, rx, (152, -90), (90, -152))
    rect(s, cx - 0.12 * w.digit_width, waist - w.bar / 2, cx + 1, waist + w.bar / 2)
    return w.digit_width, s


def glyph_four(w):
    s = Shape()
    dw, side, stem, bar = w.digit_width, w.side, w.stem, w.bar
    right = dw - side
    stem_left = right - 26 - stem
    bar_bottom = 168
    bar_top = bar_bottom + bar
    notch = bar * 0.9  # the diagonal meets the stem this far below the top
    # Solve for the diagonal's horizontal width so that its thickness is about a stem.
    width = stem
    for _ in range(20):
        dx = stem_left - (side + width)
        dy = CAP - notch - bar_top
        width = slanted_width(stem * 1.06, dx, dy)
    dx = stem_left - (side + width)
    dy = CAP - notch - bar_top
    top_left = side + (CAP - bar_top) * dx / dy
    s.add([(top_left, CAP), (stem_left + stem, CAP), (stem_left + stem, bar_top), (right, bar_top),
           (right, bar_bottom), (stem_left + stem, bar_bottom), (stem_left + stem, 0),
           (stem_left, 0), (stem_left, bar_bottom), (side, bar_bottom), (side, bar_top)])
    s.add([(side + width, bar_top), (stem_left, bar_top), (stem_left, CAP - notch)], hole=True)
    return dw, s


def glyph_five(w):
    s = Shape()
    dw, side, stem, bar = w.digit_width, w.side, w.stem, w.bar
    cx = dw / 2 + 4
    rx, ry = dw / 2 - side - 2, 242
    cy = ry - OVERSHOOT
    start = 148
    ring_arc(s, cx, cy, rx, ry, stem, bar, start, -150)
    # The upright stands on the bowl's cut terminal, so the two read as one stroke.
    outer = ellipse_point(cx, cy, rx, ry, start)
    rect(s, outer[0], outer[1], outer[0] + stem, CAP)
    rect(s, outer[0], CAP - bar, dw - side - 20, CAP)
    return dw, s


def six_outline(w):
    s = Shape()
    dw, side, stem, bar = w.digit_width, w.side, w.stem, w.bar
    cx = dw / 2
    rx, ry = cx - side, 240
    cy = ry - OVERSHOOT
    ring(s, cx, cy, rx, ry, stem, bar)
    # The spine: a quarter of a taller ellipse that shares the bowl's left side.
    # Starting just below the bowl's middle hides the seam; the two ellipses still agree there.
    ring_arc(s, cx, cy, rx, CAP + OVERSHOOT - cy, stem, bar, 181.5, 62)
    return s


def glyph_six(w):
    return w.digit_width, six_outline(w)


def glyph_nine(w):
    dw = w.digit_width
    return dw, six_outline(w).map(lambda x, y: (dw - x, CAP - y))


def glyph_seven(w):
    s = Shape()
    dw, side, stem, bar = w.digit_width, w.side, w.stem, w.bar
    right = dw - side
    foot = side + 92
    width = stem
    for _ in range(20):
        width = slanted_width(stem * 0.96, right - (foot + width), CAP)
    inner = foot + (CAP - bar) * (right - foot - width) / CAP
    s.add([(side, CAP), (right, CAP), (foot + width, 0), (foot, 0), (inner, CAP - bar),
           (side, CAP - bar)])
    return dw, s


def glyph_eight(w):
    s = Shape()
    cx = w.digit_width / 2
    rx = cx - w.side
    two_bowls(s, w, cx, 392, rx * 0.87, rx, None, None)
    return w.digit_width, s


def glyph_a(w):
    s = Shape()
    advance = 660 + w.widen
    left, right = 22, advance - 22
    cx = advance / 2
    stem = w.stem * 0.98
    half = stem / 2
    for _ in range(20):
        half = slanted_width(stem, cx - (left + half), CAP) / 2
    stroke(s, (left + half, 0), (cx, CAP), stem, cut0=HORIZONTAL, cut1=HORIZONTAL)
    stroke(s, (right - half, 0), (cx, CAP), stem, cut0=HORIZONTAL, cut1=HORIZONTAL)
    bar_bottom = 168
    bar_top = bar_bottom + w.bar * 0.94
    at = (bar_bottom + bar_top) / 2 / CAP
    x0 = left + half + (cx - left - half) * at
    rect(s, x0, bar_bottom, advance - x0, bar_top)
    return advance, s


def glyph_j(w):
    s = Shape()
    advance = 560 + w.widen
    right = advance - w.side - 8
    stem_left = right - w.stem
    cy = 262
    left = w.side - 6
    rx = (right - left) / 2
    cx = right - rx
    ring_arc(s, cx, cy, rx, cy + OVERSHOOT, w.stem, w.bar, 0, -178)
    rect(s, stem_left, cy - 1, right, CAP)
    rect(s, stem_left - 0.27 * advance, CAP - w.bar, right, CAP)
    return advance, s


def glyph_k(w):
    s = Shape()
    advance = 640 + w.widen
    side = w.side
    stem_left = side + 18
    stem_right = stem_left + w.stem
    rect(s, stem_left, 0, stem_right, CAP)
    thickness = w.stem * 0.94
    arm_start = ((stem_left + stem_right) / 2, 210)
    top_half = thickness / 2
    for _ in range(20):
        top_half = slanted_width(thickness, advance - side - top_half - arm_start[0],
                                 CAP - arm_start[1]) / 2
    arm_end = (advance - side - top_half, CAP)
    stroke(s, arm_start, arm_end, thickness, cut0=VERTICAL, cut1=HORIZONTAL)
    f = 0.42
    joint = (arm_start[0] + (arm_end[0] - arm_start[0]) * f,
             arm_start[1] + (arm_end[1] - arm_start[1]) * f)
    foot_half = thickness / 2
    for _ in range(20):
        foot_half = slanted_width(thickness * 1.02, advance - side - foot_half - joint[0],
                                  joint[1]) / 2
    stroke(s, joint, (advance - side - foot_half + 6, 0), thickness * 1.02, cut1=HORIZONTAL)
    return advance, s


def glyph_q(w):
    s = Shape()
    advance = 700 + w.widen
    cx = advance / 2
    ring(s, cx, CAP / 2, cx - w.side + 8, CAP / 2 + OVERSHOOT, w.stem, w.bar)
    stroke(s, (cx + 0.06 * advance, 205), (advance - w.side + 16, -72), w.stem * 0.94,
           cut1=HORIZONTAL)
    return advance, s


def glyph_ten(w):
    s = Shape()
    advance = 780 + w.widen
    side = w.side
    zero_stem, zero_bar = w.stem * 0.88, w.bar * 0.96
    rx = 190 + w.widen * 0.35
    cx = advance - side - rx
    ring(s, cx, CAP / 2, rx, CAP / 2 + OVERSHOOT, zero_stem, zero_bar)
    one_stem = w.stem * 0.92
    gap = 52
    left = cx - rx - gap - one_stem
    one_outline(s, left, one_stem, side + 10, 165, w.bar)
    return advance, s


def glyph_xiao(w):
    """小: the hooked centre stroke and the two dots."""
    s = Shape()
    stem = w.stem
    thin = w.bar
    shift = -30  # the ideographs sit centred on the digits' middle
    left, right = 500 - stem / 2, 500 + stem / 2
    bottom = 30 + shift
    tip = left - 96
    slope = 0.8
    tip_bottom = bottom + slope * (right - tip)
    tip_top = tip_bottom + slanted_width(thin, slope, 1)
    join = tip_top - slope * (left - tip)
    s.add([(left, 800 + shift), (right, 800 + shift), (right, bottom), (tip, tip_bottom),
           (tip, tip_top), (left, join)])
    curve_stroke(s, (326, 585 + shift), (284, 410 + shift), (132, 256 + shift), stem * 1.06,
                 stem * 0.86)
    curve_stroke(s, (664, 588 + shift), (750, 456 + shift), (874, 312 + shift), stem * 0.92,
                 stem * 1.2)
    return 1000, s


def glyph_da(w):
    """大: the cross bar, the head and the two falling strokes."""
    s = Shape()
    stem = w.stem
    thin = w.bar
    shift = -40
    bar_bottom = 540 + shift
    rect(s, 88, bar_bottom, 912, bar_bottom + thin)
    rect(s, 500 - stem / 2, bar_bottom, 500 + stem / 2, 815 + shift)
    curve_stroke(s, (500, bar_bottom + thin / 2), (492, 230 + shift), (96, -30 + shift), stem,
                 stem * 0.72)
    curve_stroke(s, (500, 440 + shift), (640, 150 + shift), (918, -22 + shift), stem * 0.5,
                 stem * 1.1)
    return 1000, s


GLYPHS = {".notdef": glyph_notdef, "space": glyph_space, "zero": glyph_zero, "one": glyph_one,
          "two": glyph_two, "three": glyph_three, "four": glyph_four, "five": glyph_five,
          "six": glyph_six, "seven": glyph_seven, "eight": glyph_eight, "nine": glyph_nine,
          "A": glyph_a, "J": glyph_j, "K": glyph_k, "Q": glyph_q, "uni5C0F": glyph_xiao,
          "uni5927": glyph_da, "ten.rank": glyph_ten}


def draw_glyph(shape):
    pen = TTGlyphPointPen(None)
    for contour in shape.contours:
        pen.beginPath()
        for i, (x, y, on) in enumerate(contour):
            previous_on = contour[i - 1][2]
            kind = None if not on else ("line" if previous_on else "qcurve")
            pen.addPoint((round(x), round(y)), kind)
        pen.endPath()
    glyph = pen.glyph()
    if len(shape.contours) > 1:
        glyph.flags[0] |= flagOverlapSimple
    return glyph


def build(weight):
    """The bytes of one face."""
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(GLYPH_ORDER)
    fb.setupCharacterMap(CHARACTERS)
    glyphs, advances = {}, {}
    for name in GLYPH_ORDER:
        advance, shape = GLYPHS[name](weight)
        glyphs[name] = draw_glyph(shape)
        advances[name] = advance
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name in GLYPH_ORDER:
        glyph = glyf[name]
        metrics[name] = (round(advances[name]), glyph.xMin if glyph.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT, lineGap=0)
    full_name = FAMILY + " " + weight.style
    ps_name = FAMILY.replace(" ", "") + "-" + weight.style
    fb.setupNameTable({
        "copyright": "Copyright the Vantorel developers",
        "familyName": full_name,
        "styleName": "Regular",
        "uniqueFontIdentifier": "1.000;" + ps_name,
        "fullName": full_name,
        "version": "Version 1.000",
        "psName": ps_name,
        "typographicFamily": FAMILY,
        "typographicSubfamily": weight.style,
    }, mac=False)
    y_max = max(glyf[n].yMax for n in GLYPH_ORDER if glyf[n].numberOfContours)
    y_min = min(glyf[n].yMin for n in GLYPH_ORDER if glyf[n].numberOfContours)
    fb.setupOS2(version=4, usWeightClass=weight.weight_class, fsType=0,
                fsSelection=USE_TYPO_METRICS | REGULAR_STYLE, achVendID="NONE",
                sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                usWinAscent=max(ASCENT, y_max), usWinDescent=max(-DESCENT, -y_min),
                sxHeight=500, sCapHeight=CAP, usFirstCharIndex=min(CHARACTERS),
                usLastCharIndex=max(CHARACTERS), ulCodePageRange1=(1 << 0) | (1 << 18),
                usMaxContext=2)
    fb.setupPost()
    fb.addOpenTypeFeatures(FEATURES)
    fb.updateHead(created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP, fontRevision=1.0)
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / weight.file_name
        fb.save(str(path))
        return path.read_bytes()


# ---- checks of what the program relies on

def problems_of(path, weight):
    """What is wrong with a committed face, as texts (empty when nothing is)."""
    font = TTFont(str(path))
    out = []
    if font["head"].unitsPerEm != UNITS_PER_EM:
        out.append("units per em is not 1000")
    if font["OS/2"].usWeightClass != weight.weight_class:
        out.append("weight class is not %d" % weight.weight_class)
    if not font["OS/2"].fsSelection & USE_TYPO_METRICS:
        out.append("the typographic-metrics flag is not set")
    if font["name"].getDebugName(16) != FAMILY:
        out.append("the typographic family is not " + FAMILY)
    cmap = font.getBestCmap()
    if cmap != CHARACTERS:
        out.append("the character map is not exactly space, 0-9, A, J, K, Q, 小, 大")
    if font.getGlyphOrder() != GLYPH_ORDER:
        out.append("the glyph set is not the 19 glyphs")
    # Shaping "10" by hand: without features it is the two mapped glyphs; with "liga" the
    # feature's one ligature makes it "ten.rank".
    plain = [cmap.get(ord(c)) for c in "10"]
    if plain != ["one", "zero"]:
        out.append('"10" without ligatures is not the glyphs one, zero')
    gsub = font["GSUB"].table
    liga = [r.Feature for r in gsub.FeatureList.FeatureRecord if r.FeatureTag == "liga"]
    tags = {r.FeatureTag for r in gsub.FeatureList.FeatureRecord}
    ligatures = {}
    for feature in liga:
        for index in feature.LookupListIndex:
            for sub in gsub.LookupList.Lookup[index].SubTable:
                for first, entries in sub.ligatures.items():
                    for entry in entries:
                        ligatures[(first, *entry.Component)] = entry.LigGlyph
    if tags != {"liga"} or ligatures != {("one", "zero"): "ten.rank"}:
        out.append('the only feature is not "liga" replacing one zero by ten.rank')
    return out


def main(argv):
    if argv == ["--check"]:
        stale, broken = [], []
        for weight in WEIGHTS:
            path = FONT_DIR / weight.file_name
            rel = str(path.relative_to(ROOT))
            if not path.is_file() or path.read_bytes() != build(weight):
                stale.append(rel)
            if path.is_file():
                broken += [rel + ": " + p for p in problems_of(path, weight)]
        for line in broken:
            print(line)
        if stale:
            print("out of date (run /usr/bin/python3 tools/make_rank_fonts.py): " + ", ".join(stale))
        if stale or broken:
            return 1
        print("rank fonts up to date")
        return 0
    if len(argv) == 2 and argv[0] == "--out":
        folder = pathlib.Path(argv[1])
    elif not argv:
        folder = FONT_DIR
    else:
        print(__doc__)
        return 2
    folder.mkdir(parents=True, exist_ok=True)
    for weight in WEIGHTS:
        (folder / weight.file_name).write_bytes(build(weight))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
