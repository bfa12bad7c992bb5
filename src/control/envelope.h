#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_value.h"
#include "control/api_error.h"

namespace vantorel::control {

// The object every reply body holds: {"code": i64, "msg": string, "data": any}.
struct Envelope {
  std::int64_t code = 0;
  std::string msg;
  json::Value data;  // repeated keys inside already collapsed to their last value
};

// Reads an envelope from reply text: one object, only whitespace after it, "code" required, no
// key given twice at the top level.
Result<Envelope> read_envelope(std::string_view text);

// Whether a refused call may succeed when repeated: status 5xx or 429, or code 5, 10007, 10008,
// 10010.
bool is_retryable_refusal(unsigned status, std::int64_t code);

// "服务返回了无法读取的响应（HTTP <status>）", without the parenthesis when the status is unknown
// (0).
std::string unreadable_reply_message(unsigned status);

// Turns a reply (status and body after decryption) into its data or a rejection.
ApiResult<json::Value> unwrap_reply(unsigned status, Result<std::string> body);

}  // namespace vantorel::control
