/*
 * Gives the JSON tree lookup, editing and the merging of repeated keys, over members kept in a
 * plain vector. Lookup walks from the end, so the last of several equal keys wins, and set and
 * collapsed follow the same rule. members() and elements() throw on a value of another kind, so
 * the kind must be known before calling.
 */
#include "base/json_value.h"

#include <algorithm>
#include <unordered_map>

namespace vantorel::json {

Value Value::object(std::initializer_list<Member> members) { return Value(Object(members)); }

Value Value::array(std::initializer_list<Value> elements) { return Value(Array(elements)); }

bool Value::is_number() const {
  switch (kind()) {
    case Kind::unsigned_integer:
    case Kind::signed_integer:
    case Kind::float64:
    case Kind::float32:
      return true;
    default:
      return false;
  }
}

const Value* Value::find(std::string_view key) const {
  const Object& m = members();
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  // The cast is valid because this overload runs only on a non-const value.
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

// The returned reference lasts only until a later append, which may move the members to new
// storage.
Value& Value::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  Object& m = members();
  m.emplace_back(std::move(key), std::move(value));
  return m.back().second;
}

Value& Value::push_back(Value value) {
  Array& a = elements();
  a.push_back(std::move(value));
  return a.back();
}

Value Value::collapsed() const {
  switch (kind()) {
    case Kind::array: {
      Array out;
      out.reserve(elements().size());
      for (const Value& e : elements()) out.push_back(e.collapsed());
      return Value(std::move(out));
    }
    case Kind::object: {
      const Object& in = members();
      Object out;
      out.reserve(in.size());
      // Small objects are searched linearly; larger ones through an index of first positions.
      if (in.size() <= 16) {
        for (const Member& m : in) {
          auto it = std::find_if(out.begin(), out.end(),
                                 [&](const Member& o) { return o.first == m.first; });
          if (it == out.end()) {
            out.emplace_back(m.first, m.second.collapsed());
          } else {
            it->second = m.second.collapsed();
          }
        }
      } else {
        // The views refer to the key strings of the source object, which stays unchanged during
        // the loop.
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(in.size());
        for (const Member& m : in) {
          // out.size() is the position a new key will get: for a, b, a the index holds a at 0 and
          // b at 1, and the second a overwrites position 0.
          auto [it, inserted] = first.try_emplace(m.first, out.size());
          if (inserted) {
            out.emplace_back(m.first, m.second.collapsed());
          } else {
            out[it->second].second = m.second.collapsed();
          }
        }
      }
      return Value(std::move(out));
    }
    default:
      return *this;
  }
}

}  // namespace vantorel::json
