/*
 * Turns a Value tree into JSON text by appending to one string that the caller owns.
 * append_compact and pretty walk arrays and objects recursively and hand other values to
 * append_scalar, which picks a routine by kind; object keys go straight to append_quoted. Floats
 * take their digits from std::to_chars and are then only changed in notation, not in digits, which
 * is what keeps them reading back to the same value. The functions that return a string start with
 * an empty buffer and call the appending ones.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>

namespace vantorel::json {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  // These bound only the second byte; later ones may be anything from 80 to BF. After E0 a second
  // byte below A0, or after F0 one below 90, would encode a code point that fits in fewer bytes,
  // and after F4 one above 8F would pass U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0 and C1 are left out because they could only start two-byte forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below: a string cut off inside a sequence, such as one ending in a
  // lone C3, gives 0 here.
  if (i + n > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        // Step over one byte, not the length the lead byte promised, so that good text after a bad
        // byte is kept: in C3 followed by 'b' the 'b' still comes out.
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          // The high half of the byte comes first: 0x1f gives '1', then 'f'.
          out += "\\u00";
          out += hex_digits[c >> 4];
          out += hex_digits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// Whole values below this are written as whole numbers ("100000.0"), not in exponent form
// ("1e5"), as the usual shortest-form writers do: 10^13 for 32-bit, 10^16 for 64-bit floats.
template <class F>
constexpr F whole_number_limit() {
  return sizeof(F) == sizeof(float) ? F(1e13) : F(1e16);
}

// "1.25e+05" -> "125000": the shortest digits padded with zeros, which read back to the same
// value. Only for whole values, whose shortest digits never reach past the decimal point.
std::string without_exponent(std::string_view scientific) {
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a '+' is stepped over first.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);
  std::string text;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') text += c;
  }
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  const std::size_t digits = text.size() - sign;
  // A number with exponent n has n + 1 digits before the point. "-4e+06" leaves "-4", one digit
  // without the sign, and six zeros bring it to the seven wanted: "-4000000".
  const auto wanted = static_cast<std::size_t>(exponent) + 1;
  if (digits < wanted) text.append(wanted - digits, '0');
  return text;
}

// to_chars writes the exponent as printf does ("1e-07", "3.4028235e+38"); the shortest form has
// no plus sign and no leading zeros ("1e-7", "3.4028235e38").
void append_scientific(std::string& out, std::string_view scientific) {
  const std::size_t e = scientific.find('e');
  out += scientific.substr(0, e + 1);
  std::string_view exponent = scientific.substr(e + 1);
  // The stripping of zeros after this stops at the last digit, so the exponent is not left empty.
  if (exponent.starts_with('-')) {
    out += '-';
    exponent.remove_prefix(1);
  } else if (exponent.starts_with('+')) {
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out += exponent;
}

template <class F>
void append_float(std::string& out, F f) {
  // to_chars would write "nan" or "inf" here, which are not JSON.
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  char buf[64];
  // This overload picks the shorter of plain and exponent notation, and plain on a tie: 0.001
  // stays "0.001", 0.0001 becomes "1e-04". A double needs at most 24 characters this way, so the
  // buffer suffices and ec is not consulted.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  if (text.find('e') == std::string_view::npos) {
    out += text;
    // Keeps a whole float apart from an integer in the text: "300" becomes "300.0".
    if (text.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  // Reached by round numbers such as 100000, for which "1e+05" is shorter than the six plain
  // digits.
  if (std::trunc(f) == f && std::fabs(f) < whole_number_limit<F>()) {
    out += without_exponent(text);
    out += ".0";
    return;
  }
  append_scientific(out, text);
}

template <class I>
void append_integer(std::string& out, I i) {
  // The longest 64-bit integers take 20 characters, sign included.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, end);
}

void append_scalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      out += "null";
      break;
    case Value::Kind::boolean:
      out += v.as_bool() ? "true" : "false";
      break;
    case Value::Kind::unsigned_integer:
      append_integer(out, v.as_unsigned());
      break;
    case Value::Kind::signed_integer:
      append_integer(out, v.as_signed());
      break;
    case Value::Kind::float64:
      append_float(out, v.as_double());
      break;
    case Value::Kind::float32:
      append_float(out, v.as_float());
      break;
    case Value::Kind::string:
      append_quoted(out, v.as_string());
      break;
    // append_compact and pretty handle containers themselves before they call this, so nothing is
    // written for them.
    case Value::Kind::array:
    case Value::Kind::object:
      break;
  }
}

void indent(std::string& out, std::size_t depth) { out.append(depth * 2, ' '); }

// `depth` is the level of the line on which `v` starts. The caller has already indented that line,
// or written the key on it, so only the children and the closing bracket are indented here.
void pretty(std::string& out, const Value& v, std::size_t depth) {
  if (v.is_array()) {
    const auto& elements = v.elements();
    // Without this early return an empty array would be spread over several lines.
    if (elements.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) out += ",\n";
      indent(out, depth + 1);
      pretty(out, elements[i], depth + 1);
    }
    out += '\n';
    indent(out, depth);
    out += ']';
  } else if (v.is_object()) {
    const auto& members = v.members();
    if (members.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out += ",\n";
      indent(out, depth + 1);
      append_quoted(out, members[i].first);
      out += ": ";
      pretty(out, members[i].second, depth + 1);
    }
    out += '\n';
    indent(out, depth);
    out += '}';
  } else {
    append_scalar(out, v);
  }
}

}  // namespace

// Adds to whatever `out` already holds. Each nested container is one more level of recursion, so
// stack use grows with the depth of the tree.
void append_compact(std::string& out, const Value& v) {
  if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const Value& e : v.elements()) {
      if (!first) out += ',';
      first = false;
      append_compact(out, e);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const Member& m : v.members()) {
      if (!first) out += ',';
      first = false;
      append_quoted(out, m.first);
      out += ':';
      append_compact(out, m.second);
    }
    out += '}';
  } else {
    append_scalar(out, v);
  }
}

void append_pretty(std::string& out, const Value& v) { pretty(out, v, 0); }

std::string write_compact(const Value& v) {
  std::string out;
  append_compact(out, v);
  return out;
}

std::string write_pretty(const Value& v) {
  std::string out;
  append_pretty(out, v);
  return out;
}

// The parameter must stay a float: the shortest digits are sought for its own type, and the same
// value widened to double needs many more of them.
std::string format_f32(float f) {
  std::string out;
  append_float(out, f);
  return out;
}

std::string format_f64(double d) {
  std::string out;
  append_float(out, d);
  return out;
}

std::string quote(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

}  // namespace vantorel::json
