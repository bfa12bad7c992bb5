#pragma once

// JSON text from a `json::Value`.
//
// Both writers keep object members in the order they were added (request bodies and
// prefs.json depend on it), write non-ASCII text unescaped and escape only what JSON requires:
// '"', '\\', and control characters (\b \f \n \r \t, the others as \u00XX in lower-case hex).
// A string that is not valid UTF-8 has each bad byte replaced by U+FFFD, so the output is always
// valid JSON text.
//
// Numbers: integers in decimal; a 32-bit float (`Value(0.92f)`) in the shortest decimal form
// that reads back to the same float ("0.92", "300.0", "1e-7", "3.4028235e38", "-0.0"); a
// double likewise for 64-bit. An exponent has no plus sign and no leading zeros. A whole value
// keeps ".0" and is written without an exponent below 10^13 (32-bit) or 10^16 (64-bit):
// "100000.0", not "1e5". JSON has no NaN or infinity: such a value is written as null (as the
// common JSON libraries do), so a reader gets no number back.

#include <string>
#include <string_view>

#include "base/json_value.h"

namespace vantorel::json {

// No blanks at all: {"a":1,"b":[1.0,2.5]}
std::string write_compact(const Value& v);

// Two spaces of indentation per level, each member and element on its own line, "key": value,
// {} and [] when empty, no line end after the last character:
//   {
//     "a": 1,
//     "b": [
//       1.0
//     ],
//     "c": {}
//   }
std::string write_pretty(const Value& v);

// Appending forms of the above, for callers that assemble a larger buffer.
void append_compact(std::string& out, const Value& v);
void append_pretty(std::string& out, const Value& v);

// The number forms used by the writers ("0.92", "300.0", "null" for NaN/infinity).
std::string format_f32(float f);
std::string format_f64(double d);

// A JSON string literal of `s`, quotes included, escaped as above.
std::string quote(std::string_view s);

}  // namespace vantorel::json
