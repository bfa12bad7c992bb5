#pragma once

// An ordered JSON value of our own.
//
// Why not nlohmann::json: its objects keep only the last of two repeated keys (so a reader cannot
// refuse a repeated record key), and it has a single floating-point kind, a double, so a 32-bit
// float such as 0.92f would be written as 0.9200000166893005. `Value` keeps object members in
// order, keeps repeated keys as they came in the text, and has a distinct 32-bit float kind that
// the writers print in the shortest form that reads back to the same float.
//
// Integers: a non-negative integer is always held as `Kind::unsigned_integer`, a negative one as
// `Kind::signed_integer`, whatever C++ type it was built from, so equal numbers compare equal.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantorel::json {

class Value;

// One member of an object: key and value.
using Member = std::pair<std::string, Value>;

class Value {
 public:
  enum class Kind {
    null,
    boolean,
    unsigned_integer,  // a non-negative integer
    signed_integer,    // a negative integer
    float64,           // a double
    float32,           // a float, written in its own shortest form
    string,
    array,
    object,
  };

  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        data_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(i);
  }
  Value(double d) : data_(d) {}
  // Written in the shortest form that reads back to the same 32-bit float.
  Value(float f) : data_(f) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Builders: `Value::object({{"x", 3}, {"y", 4}})`, `Value::array({1.0f, 2.0f})`.
  // Members keep the order given (the writers write them in that order).
  static Value object(std::initializer_list<Member> members = {});
  static Value array(std::initializer_list<Value> elements = {});

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }
  // Any of the four number kinds.
  bool is_number() const;
  // unsigned_integer or signed_integer: a JSON integer token (no fraction, no exponent).
  bool is_integer() const {
    return kind() == Kind::unsigned_integer || kind() == Kind::signed_integer;
  }

  // Accessors; each must only be called on a value of that kind.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  double as_double() const { return std::get<double>(data_); }
  float as_float() const { return std::get<float>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& elements() const { return std::get<Array>(data_); }
  Array& elements() { return std::get<Array>(data_); }
  const Object& members() const { return std::get<Object>(data_); }
  Object& members() { return std::get<Object>(data_); }

  // Object only: the value of the last member named `key`, or nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Object only: replaces the value of the (last) member named `key`, or appends a member.
  Value& set(std::string key, Value value);
  // Array only: appends an element.
  Value& push_back(Value value);

  // A copy in which every object, at every depth, holds each key once: a repeated key keeps the
  // place of its first occurrence and the value of its last one.
  Value collapsed() const;

  // Structural equality; integers compare by value across the two integer kinds (they never
  // overlap), float64 and float32 are distinct kinds and never equal each other.
  friend bool operator==(const Value&, const Value&) = default;

 private:
  // The order of the alternatives is the order of `Kind`.
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, float, std::string, Array,
               Object>
      data_;
};

}  // namespace vantorel::json
