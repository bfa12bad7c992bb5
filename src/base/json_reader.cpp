#include "base/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_writer.h"

namespace vantorel::json {
namespace {

// nlohmann's parser stops at a number too large for a double. To read such numbers as
// infinities the text is parsed a second time with each of them spelled as one of these marker
// tokens (zeros that nothing else writes this way, since the rewriting respells any that the
// text already holds).
constexpr std::string_view kPositiveMarker = "0e+99999";
constexpr std::string_view kNegativeMarker = "-0e+99999";

// Builds a `Value` tree from nlohmann's SAX events, keeping members in text order and repeated
// keys as they come.
class TreeBuilder {
 public:
  using string_t = std::string;

  // `markers`: the text went through `with_infinity_markers`.
  explicit TreeBuilder(bool markers = false) : markers_(markers) {}

  bool null() { return add(Value()); }
  bool boolean(bool b) { return add(Value(b)); }
  bool number_integer(std::int64_t i) { return add(Value(i)); }
  bool number_unsigned(std::uint64_t u) { return add(Value(u)); }
  bool number_float(double d, const std::string& token) {
    if (markers_ && token == kPositiveMarker) d = std::numeric_limits<double>::infinity();
    if (markers_ && token == kNegativeMarker) d = -std::numeric_limits<double>::infinity();
    return add(Value(d));
  }
  bool string(std::string& s) { return add(Value(std::move(s))); }
  bool binary(nlohmann::json::binary_t& /*unused*/) { return false; }  // not produced for text
  bool start_object(std::size_t /*unknown size*/) { return open(Value(Value::Object{})); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*unknown size*/) { return open(Value(Value::Array{})); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::json::exception& ex) {
    error_ = classify(ex);
    return false;
  }

  Value take_root() { return std::move(root_); }
  const std::optional<std::string>& error() const { return error_; }
  // Whether the top-level value was complete when parsing stopped.
  bool complete() const { return complete_; }
  // Whether parsing stopped at a number too large for a double.
  bool overflowed() const { return overflowed_; }
  // Whether the error was running out of input, and whether that happened inside a string.
  bool ran_out() const { return ran_out_; }
  bool ran_out_in_string() const { return ran_out_in_string_; }

 private:
  // The container being filled receives `v`; returns where it now lives.
  Value* place(Value&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value* top = stack_.back();
    if (top->is_array()) return &top->elements().emplace_back(std::move(v));
    return &top->members().emplace_back(std::move(key_), std::move(v)).second;
  }
  bool add(Value&& v) {
    place(std::move(v));
    if (stack_.empty()) complete_ = true;
    return true;
  }
  bool open(Value&& container) {
    if (stack_.size() >= max_depth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    if (stack_.empty()) complete_ = true;
    return true;
  }

  std::string classify(const nlohmann::json::exception& ex) {
    // Anything wrong after a complete value is trailing text.
    if (complete_) return "trailing characters";
    const std::string_view what = ex.what();
    auto has = [&](std::string_view s) { return what.find(s) != std::string_view::npos; };
    if (ex.id == 406) {
      overflowed_ = true;
      return "number out of range";
    }
    if (has("missing closing quote")) {
      ran_out_ = ran_out_in_string_ = true;
      return "EOF while parsing a string";
    }
    if (has("unexpected end of input")) {
      ran_out_ = true;
      if (stack_.empty()) return "EOF while parsing a value";
      return stack_.back()->is_object() ? "EOF while parsing an object"
                                        : "EOF while parsing a list";
    }
    if (has("control character")) {
      return "control character (\\u0000-\\u001F) found while parsing a string";
    }
    if (has("ill-formed UTF-8")) return "invalid unicode code point";
    if (has("surrogate")) return "lone leading surrogate in hex escape";
    if (has("'\\u' must be followed") || has("forbidden character after backslash")) {
      return "invalid escape";
    }
    if (has("invalid number")) return "invalid number";
    if (has("; expected ':'")) return "expected `:`";
    if (has("; expected '}'")) return "expected `,` or `}`";
    if (has("; expected ']'")) return "expected `,` or `]`";
    if (has("; expected string literal")) return "key must be a string";
    return "expected value";
  }

  Value root_;
  std::vector<Value*> stack_;
  std::string key_;
  bool complete_ = false;
  bool ran_out_ = false;
  bool ran_out_in_string_ = false;
  bool markers_ = false;
  bool overflowed_ = false;
  std::optional<std::string> error_;
};

// Whether a number token that a double cannot hold is too large (rather than too small): the
// power of ten of its first non-zero digit is not negative.
bool is_too_large(std::string_view token) {
  std::size_t at = token.starts_with('-') ? 1 : 0;
  auto digit = [&] { return at < token.size() && token[at] >= '0' && token[at] <= '9'; };
  bool significant = false;
  long long integer_digits = 0;  // from the first non-zero one
  long long zeros_after_point = 0;
  for (; digit(); ++at) {
    if (significant || token[at] != '0') {
      significant = true;
      ++integer_digits;
    }
  }
  if (at < token.size() && token[at] == '.') {
    for (++at; digit(); ++at) {
      if (!significant && token[at] == '0') {
        ++zeros_after_point;
      } else {
        significant = true;
      }
    }
  }
  long long exponent = 0;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    const bool negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    for (; digit(); ++at) exponent = std::min(exponent * 10 + (token[at] - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  const long long power =
      integer_digits > 0 ? integer_digits - 1 + exponent : exponent - zeros_after_point - 1;
  return significant && power >= 0;
}

// A copy of `text` with every number too large for a double spelled as a marker and every
// number already spelled as a marker spelled as the zero it is. Strings are copied as they are.
// A number is a run of the characters numbers are made of, as in any text that parses.
std::string with_infinity_markers(std::string_view text) {
  auto is_number_char = [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  };
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      std::size_t end = at + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      out += c;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_number_char(text[end])) ++end;
    const std::string_view token = text.substr(at, end - at);
    at = end;
    double value = 0;
    const auto [stop, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token == kPositiveMarker) {
      out += "0.0";
    } else if (token == kNegativeMarker) {
      out += "-0.0";
    } else if (ec == std::errc::result_out_of_range && stop == token.data() + token.size() &&
               is_too_large(token)) {
      out += token.starts_with('-') ? kNegativeMarker : kPositiveMarker;
    } else {
      out += token;
    }
  }
  return out;
}

// Rust-style debug form of a string, as error texts quote it: "a\"b\n".
std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\0':
        out += "\\0";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Shortest round-tripping form of a double with ".0" for whole values.
std::string float_text(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, end);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

Result<Value> parse(std::string_view text, ParseOptions options) {
  if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value");
  // nlohmann's lexer takes a NUL byte for the end of the input. JSON allows none outside strings
  // and none unescaped inside them, so the text is parsed up to the first NUL, which is then
  // reported where it stands.
  const std::size_t nul = text.find('\0');
  const std::string_view body = text.substr(0, nul);
  TreeBuilder builder;
  bool ok = nlohmann::json::sax_parse(body.begin(), body.end(), &builder,
                                      nlohmann::json::input_format_t::json, /*strict=*/true);
  if (!ok && builder.overflowed() && options.infinite_out_of_range) {
    // Rare: only a text holding such a number pays for the second pass.
    const std::string marked = with_infinity_markers(body);
    builder = TreeBuilder(/*markers=*/true);
    ok = nlohmann::json::sax_parse(marked.begin(), marked.end(), &builder,
                                   nlohmann::json::input_format_t::json, /*strict=*/true);
  }
  if (nul != std::string_view::npos) {
    if (ok || builder.complete()) return fail("trailing characters");
    if (builder.ran_out_in_string()) {
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (builder.ran_out()) return fail("expected value");
  }
  if (!ok) return fail(builder.error().value_or("expected value"));
  return builder.take_root();
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      return "null";
    case Value::Kind::boolean:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::unsigned_integer:
      return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Value::Kind::signed_integer:
      return "integer `" + std::to_string(v.as_signed()) + "`";
    case Value::Kind::float64:
      return "floating point `" + float_text(v.as_double()) + "`";
    case Value::Kind::float32:
      return "floating point `" + float_text(v.as_float()) + "`";
    case Value::Kind::string:
      return "string " + debug_quote(v.as_string());
    case Value::Kind::array:
      return "sequence";
    case Value::Kind::object:
      return "map";
  }
  return "value";
}

Error invalid_type(const Value& found, std::string_view expected) {
  return Error("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Error invalid_value(const Value& found, std::string_view expected) {
  return Error("invalid value: " + describe(found) + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) {
  return Error("missing field `" + std::string(key) + "`");
}

Error duplicate_field(std::string_view key) {
  return Error("duplicate field `" + std::string(key) + "`");
}

Error unknown_variant(std::string_view found, std::initializer_list<std::string_view> names) {
  return detail::unknown_variant(found, std::vector<std::string_view>(names));
}

namespace detail {

Error unknown_variant(std::string_view found, const std::vector<std::string_view>& names) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "`" + std::string.
  std::string text = "unknown variant `";
  text += found;
  text += "`, expected ";
  auto tick = [&text](std::string_view n) {
    text += '`';
    text += n;
    text += '`';
  };
  if (names.empty()) {
    text += "nothing";
  } else if (names.size() == 1) {
    tick(names[0]);
  } else if (names.size() == 2) {
    tick(names[0]);
    text += " or ";
    tick(names[1]);
  } else {
    text += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += ", ";
      tick(names[i]);
    }
  }
  return Error(std::move(text));
}

Result<void> read_unsigned(const Value& v, std::uint64_t max, std::string_view name,
                           std::uint64_t& out) {
  switch (v.kind()) {
    case Value::Kind::unsigned_integer:
      if (v.as_unsigned() > max) return std::unexpected(invalid_value(v, name));
      out = v.as_unsigned();
      return {};
    case Value::Kind::signed_integer:
      return std::unexpected(invalid_value(v, name));
    default:
      return std::unexpected(invalid_type(v, name));
  }
}

Result<void> read_signed(const Value& v, std::int64_t min, std::int64_t max, std::string_view name,
                         std::int64_t& out) {
  switch (v.kind()) {
    case Value::Kind::unsigned_integer:
      if (v.as_unsigned() > static_cast<std::uint64_t>(max)) {
        return std::unexpected(invalid_value(v, name));
      }
      out = static_cast<std::int64_t>(v.as_unsigned());
      return {};
    case Value::Kind::signed_integer:
      if (v.as_signed() < min || v.as_signed() > max) {
        return std::unexpected(invalid_value(v, name));
      }
      out = v.as_signed();
      return {};
    default:
      return std::unexpected(invalid_type(v, name));
  }
}

Result<void> expect_object(const Value& v, std::string_view expected) {
  if (v.is_object()) return {};
  return std::unexpected(invalid_type(v, expected));
}

Result<void> expect_array(const Value& v, std::string_view expected) {
  if (v.is_array()) return {};
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace detail

Result<void> read_json(const Value& v, bool& out) {
  if (!v.is_bool()) return std::unexpected(invalid_type(v, "a boolean"));
  out = v.as_bool();
  return {};
}

Result<void> read_json(const Value& v, double& out) {
  switch (v.kind()) {
    case Value::Kind::unsigned_integer:
      out = static_cast<double>(v.as_unsigned());
      return {};
    case Value::Kind::signed_integer:
      out = static_cast<double>(v.as_signed());
      return {};
    case Value::Kind::float64:
      out = v.as_double();
      return {};
    case Value::Kind::float32:
      out = v.as_float();
      return {};
    default:
      return std::unexpected(invalid_type(v, "f64"));
  }
}

Result<void> read_json(const Value& v, float& out) {
  switch (v.kind()) {
    case Value::Kind::unsigned_integer:
      out = static_cast<float>(v.as_unsigned());
      return {};
    case Value::Kind::signed_integer:
      out = static_cast<float>(v.as_signed());
      return {};
    case Value::Kind::float64:
      out = static_cast<float>(v.as_double());
      return {};
    case Value::Kind::float32:
      out = v.as_float();
      return {};
    default:
      return std::unexpected(invalid_type(v, "f32"));
  }
}

Result<void> read_json(const Value& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.as_string();
  return {};
}

Result<void> read_json(const Value& v, Value& out) {
  out = v.collapsed();
  return {};
}

std::string RecordReader::expected() const { return "struct " + std::string(name_); }

Result<void> RecordReader::read(const Value& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, expected()));
  const Value::Object& members = v.members();
  Value rest = Value(Value::Object{});
  for (const Member& m : members) {
    Field* field = nullptr;
    for (Field& f : fields_) {
      if (f.key == m.first) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) {
      if (flatten_target_ != nullptr) rest.members().push_back(m);
      continue;
    }
    if (field->seen) return std::unexpected(duplicate_field(field->key));
    field->seen = true;
    if (auto r = field->read(m.second, field->target); !r) return r;
  }
  for (const Field& f : fields_) {
    if (f.mode == Mode::required && !f.seen) return std::unexpected(missing_field(f.key));
  }
  if (flatten_target_ != nullptr) return flatten_read_(rest, flatten_target_);
  return {};
}

}  // namespace vantorel::json
