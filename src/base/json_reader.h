#pragma once

// Strict JSON reading: text -> `json::Value` -> C++ records.
//
// Parsing (`parse`):
//   - refuses a leading UTF-8 byte-order mark ("expected value");
//   - refuses anything after the value but spaces, tabs, CR and LF ("trailing characters");
//   - keeps every object member in text order, repeated keys included, so that a record reader
//     can refuse a repeated key while a map reader lets the last one win;
//   - refuses nesting deeper than 128 arrays/objects ("recursion limit exceeded");
//   - refuses a number too large for a double, 1e400 say ("number out of range"), unless the
//     options ask for it to be read as an infinity of its sign (a number too small reads as 0).
//
// Reading (`read<T>`): T is read by the function `read_json(const Value&, T&)`, found by
// argument-dependent lookup, so a record type declares its reader in its own namespace:
//
//   struct Tile { std::string image; std::uint32_t width = 0; ... };
//   Result<void> read_json(const json::Value& v, Tile& out) {
//     return json::RecordReader("Tile")              // errors say "expected struct Tile"
//         .required("image", out.image)
//         .required("width", out.width)
//         .read(v);
//   }
//   Result<Tile> tile = json::read_text<Tile>(body);  // or json::read<Tile>(value)
//
// Built-in readers (error texts are those of the usual serde-style reader):
//   bool                  JSON true/false                 "expected a boolean"
//   integers (u8..u64,    integer tokens only: 1.0, 1e2,  "invalid type: floating point `1.0`,
//   i8..i64)              "3" are refused; out of range   expected u32"; "invalid value:
//                         values too                      integer `-1`, expected u32"
//   float                 any number, rounded to the nearest float (integers accepted) "f32"
//   double                any number                                                   "f64"
//   std::string           a JSON string                   "expected a string"
//   std::vector<T>        an array                        "expected a sequence"
//   std::array<T, N>      an array of exactly N           "invalid length 1, expected an array
//                                                         of length 15"
//   std::pair<A, B>       an array of exactly 2           "expected a tuple of size 2"
//   std::optional<T>      null -> nullopt, else T
//   std::map / std::unordered_map<std::string, T>: an object; a repeated key is not an error, the
//                         last one wins                   "expected a map"
//   Value                 any value, copied with repeated keys collapsed (`Value::collapsed`)
//   enums                 by variant name, see `read_enum`
//
// "invalid type" texts name what was found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
//
// On failure the target may be partly written; callers drop the whole record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "base/error.h"
#include "base/json_value.h"

namespace vantorel::json {

// Maximum nesting of arrays and objects that `parse` accepts.
inline constexpr std::size_t max_depth = 128;

// What `parse` may accept beyond the strict form.
struct ParseOptions {
  // A number beyond the range of a double becomes +/-infinity instead of failing, for readers
  // whose every number is clamped afterwards anyway.
  bool infinite_out_of_range = false;
};

// Parses one JSON text strictly (see above). Never throws.
Result<Value> parse(std::string_view text, ParseOptions options = {});

// --- error texts, for readers written by hand ----------------------------------------------

// What a value is, as error texts name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Value& v);
// "invalid type: <describe(found)>, expected <expected>"
Error invalid_type(const Value& found, std::string_view expected);
// "invalid value: <describe(found)>, expected <expected>"
Error invalid_value(const Value& found, std::string_view expected);
// "invalid length <length>, expected <expected>"
Error invalid_length(std::size_t length, std::string_view expected);
// "missing field `<key>`"
Error missing_field(std::string_view key);
// "duplicate field `<key>`"
Error duplicate_field(std::string_view key);
// "unknown variant `<found>`, expected one of `A`, `B`, `C`" ("expected `A` or `B`" for two,
// "expected `A`" for one).
Error unknown_variant(std::string_view found, std::initializer_list<std::string_view> names);

// --- built-in readers --------------------------------------------------------------------

Result<void> read_json(const Value& v, bool& out);
Result<void> read_json(const Value& v, float& out);
Result<void> read_json(const Value& v, double& out);
Result<void> read_json(const Value& v, std::string& out);
Result<void> read_json(const Value& v, Value& out);

namespace detail {
Result<void> read_unsigned(const Value& v, std::uint64_t max, std::string_view name,
                           std::uint64_t& out);
Result<void> read_signed(const Value& v, std::int64_t min, std::int64_t max, std::string_view name,
                         std::int64_t& out);
template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}
// Checks `v` is an object; the error names `expected`.
Result<void> expect_object(const Value& v, std::string_view expected);
Result<void> expect_array(const Value& v, std::string_view expected);
Error unknown_variant(std::string_view found, const std::vector<std::string_view>& names);
}  // namespace detail

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Result<void> read_json(const Value& v,
                                                                                   I& out) {
  if constexpr (std::is_signed_v<I>) {
    std::int64_t wide = 0;
    auto r = detail::read_signed(v, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                                 detail::integer_name<I>(), wide);
    if (r) out = static_cast<I>(wide);
    return r;
  } else {
    std::uint64_t wide = 0;
    auto r =
        detail::read_unsigned(v, std::numeric_limits<I>::max(), detail::integer_name<I>(), wide);
    if (r) out = static_cast<I>(wide);
    return r;
  }
}

template <class T>
Result<void> read_json(const Value& v, std::optional<T>& out);
template <class T, class A>
Result<void> read_json(const Value& v, std::vector<T, A>& out);
template <class T, std::size_t N>
Result<void> read_json(const Value& v, std::array<T, N>& out);
template <class A, class B>
Result<void> read_json(const Value& v, std::pair<A, B>& out);
template <class T, class C, class A>
Result<void> read_json(const Value& v, std::map<std::string, T, C, A>& out);
template <class T, class H, class E, class A>
Result<void> read_json(const Value& v, std::unordered_map<std::string, T, H, E, A>& out);

// --- enums -------------------------------------------------------------------------------

template <class E>
struct Variant {
  std::string_view name;
  E value;
};

// Reads an enumeration written as the exact (case-sensitive) text of its variant name:
//
//   Result<void> read_json(const json::Value& v, PanelStyle& out) {
//     return json::read_enum(v, "PanelStyle", out,
//         {{"Side", PanelStyle::Side}, {"Edge", PanelStyle::Edge}, {"Corner",
//         PanelStyle::Corner}});
//   }
//
// Errors: "unknown variant `side`, expected one of `Side`, `Edge`, `Corner`" for other texts,
// "invalid type: integer `5`, expected enum PanelStyle" for values that are not strings.
template <class E>
Result<void> read_enum(const Value& v, std::string_view enum_name, E& out,
                       std::initializer_list<Variant<E>> variants);

// --- records -----------------------------------------------------------------------------

// Reads a JSON object into the fields of a record by key. Declare the fields, then `read`:
//   - `required`: the key must be present once ("missing field `k`" otherwise);
//   - `defaulted`: an absent key leaves the target as it is (set it to the default first);
//     null is refused unless the target type accepts it (std::optional, Value);
//   - `optional`: absent or null gives std::nullopt;
//   - `flatten`: a record whose keys sit at the same level; it is read, after this record's own
//     keys, from the members this record did not take, in order.
// Keys are matched by exact bytes. Unknown keys are skipped (their values are well-formed,
// `parse` saw to that). A key occurring twice is refused ("duplicate field `k`"). The members
// are visited in text order and the first failing one decides the error; missing keys are
// reported after that, the first missing in declaration order. A value that is not an object
// fails with "invalid type: <found>, expected struct <Name>".
//
// The reader holds pointers to the targets: use it within one expression or keep the targets
// alive until `read` returns. Field keys must outlive the reader (string literals do).
class RecordReader {
 public:
  explicit RecordReader(std::string_view record_name) : name_(record_name) {}

  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    return add(key, &out, &thunk<T>, Mode::required);
  }
  template <class T>
  RecordReader& defaulted(std::string_view key, T& out) {
    return add(key, &out, &thunk<T>, Mode::defaulted);
  }
  template <class T>
  RecordReader& optional(std::string_view key, std::optional<T>& out) {
    out.reset();
    return add(key, &out, &thunk<std::optional<T>>, Mode::defaulted);
  }
  template <class T>
  RecordReader& flatten(T& out) {
    flatten_target_ = &out;
    flatten_read_ = &thunk<T>;
    return *this;
  }

  // Reads `v` into the declared fields.
  Result<void> read(const Value& v);

  // "struct <Name>"
  std::string expected() const;

 private:
  enum class Mode : unsigned char { required, defaulted };
  using Thunk = Result<void> (*)(const Value&, void*);
  struct Field {
    std::string_view key;
    void* target;
    Thunk read;
    Mode mode;
    bool seen;
  };

  template <class T>
  static Result<void> thunk(const Value& v, void* target) {
    return read_json(v, *static_cast<T*>(target));
  }
  RecordReader& add(std::string_view key, void* target, Thunk read, Mode mode) {
    fields_.push_back(Field{key, target, read, mode, false});
    return *this;
  }

  std::string_view name_;
  boost::container::small_vector<Field, 24> fields_;
  void* flatten_target_ = nullptr;
  Thunk flatten_read_ = nullptr;
};

// --- entry points ------------------------------------------------------------------------

// Reads T from a parsed value.
template <class T>
Result<T> read(const Value& v) {
  T out{};
  auto r = read_json(v, out);
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

// Like `read`, but starts from `initial` (for records whose defaulted fields are preset).
template <class T>
Result<T> read(const Value& v, T initial) {
  auto r = read_json(v, initial);
  if (!r) return std::unexpected(std::move(r.error()));
  return initial;
}

// Parses `text` strictly and reads T from it.
template <class T>
Result<T> read_text(std::string_view text) {
  auto v = parse(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return read<T>(*v);
}
template <class T>
Result<T> read_text(std::string_view text, T initial, ParseOptions options = {}) {
  auto v = parse(text, options);
  if (!v) return std::unexpected(std::move(v.error()));
  return read<T>(*v, std::move(initial));
}

// --- template definitions ----------------------------------------------------------------

template <class T>
Result<void> read_json(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return read_json(v, *out);
}

template <class T, class A>
Result<void> read_json(const Value& v, std::vector<T, A>& out) {
  if (auto r = detail::expect_array(v, "a sequence"); !r) return r;
  out.clear();
  out.reserve(v.elements().size());
  for (const Value& e : v.elements()) {
    auto& item = out.emplace_back();
    if (auto r = read_json(e, item); !r) return r;
  }
  return {};
}

template <class T, std::size_t N>
Result<void> read_json(const Value& v, std::array<T, N>& out) {
  const std::string expected = "an array of length " + std::to_string(N);
  if (auto r = detail::expect_array(v, expected); !r) return r;
  const auto& elements = v.elements();
  for (std::size_t i = 0; i < N && i < elements.size(); ++i) {
    if (auto r = read_json(elements[i], out[i]); !r) return r;
  }
  if (elements.size() != N) return std::unexpected(invalid_length(elements.size(), expected));
  return {};
}

template <class A, class B>
Result<void> read_json(const Value& v, std::pair<A, B>& out) {
  constexpr std::string_view expected = "a tuple of size 2";
  if (auto r = detail::expect_array(v, expected); !r) return r;
  const auto& elements = v.elements();
  if (elements.size() >= 1) {
    if (auto r = read_json(elements[0], out.first); !r) return r;
  }
  if (elements.size() >= 2) {
    if (auto r = read_json(elements[1], out.second); !r) return r;
  }
  if (elements.size() != 2) return std::unexpected(invalid_length(elements.size(), expected));
  return {};
}

template <class T, class C, class A>
Result<void> read_json(const Value& v, std::map<std::string, T, C, A>& out) {
  if (auto r = detail::expect_object(v, "a map"); !r) return r;
  out.clear();
  for (const Member& m : v.members()) {
    T item{};
    if (auto r = read_json(m.second, item); !r) return r;
    out.insert_or_assign(m.first, std::move(item));
  }
  return {};
}

template <class T, class H, class E, class A>
Result<void> read_json(const Value& v, std::unordered_map<std::string, T, H, E, A>& out) {
  if (auto r = detail::expect_object(v, "a map"); !r) return r;
  out.clear();
  for (const Member& m : v.members()) {
    T item{};
    if (auto r = read_json(m.second, item); !r) return r;
    out.insert_or_assign(m.first, std::move(item));
  }
  return {};
}

template <class E>
Result<void> read_enum(const Value& v, std::string_view enum_name, E& out,
                       std::initializer_list<Variant<E>> variants) {
  if (!v.is_string()) {
    return std::unexpected(invalid_type(v, std::string("enum ").append(enum_name)));
  }
  for (const auto& variant : variants) {
    if (variant.name == v.as_string()) {
      out = variant.value;
      return {};
    }
  }
  std::vector<std::string_view> names;
  for (const auto& variant : variants) names.push_back(variant.name);
  return std::unexpected(detail::unknown_variant(v.as_string(), names));
}

}  // namespace vantorel::json
