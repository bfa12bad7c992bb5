/*
 * Turns a reply's status and body into the envelope's data or a rejection. Parsing comes first,
 * then the status and code decide, and a refusal is marked for whether repeating it may help.
 */
#include "control/envelope.h"

#include "base/json_reader.h"

namespace vantorel::control {

namespace {

Result<void> read_json(const json::Value& v, Envelope& out) {
  return json::RecordReader("Envelope")
      .required("code", out.code)
      .defaulted("msg", out.msg)
      .defaulted("data", out.data)
      .read(v);
}

}  // namespace

Result<Envelope> read_envelope(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(std::move(value.error()));
  Envelope envelope;
  if (auto read = read_json(*value, envelope); !read) return fail(std::move(read.error()));
  return envelope;
}

bool is_retryable_refusal(unsigned status, std::int64_t code) {
  if (status >= 500 && status <= 599) return true;
  if (status == 429) return true;
  return code == 5 || code == 10007 || code == 10008 || code == 10010;
}

std::string unreadable_reply_message(unsigned status) {
  if (status == 0) return "服务返回了无法读取的响应";
  return "服务返回了无法读取的响应（HTTP " + std::to_string(status) + "）";
}

ApiResult<json::Value> unwrap_reply(unsigned status, Result<std::string> body) {
  std::optional<Envelope> envelope;
  if (body) {
    // A body that failed earlier and one that does not parse both leave `envelope` empty and share
    // one rejection; the reader's own error is dropped.
    auto read = read_envelope(*body);
    if (read) envelope = std::move(*read);
  }
  if (!envelope) {
    // No code was read, so it stays 0 and only a 5xx status allows a retry.
    return std::unexpected(ApiError::rejection(
        Rejection{0, status >= 500 && status <= 599, unreadable_reply_message(status)}));
  }
  // Status and code must both report success: HTTP 200 with code 10010 is a rejection, and so is
  // HTTP 500 with code 0.
  if (status < 200 || status > 299 || envelope->code != 0) {
    std::string message = envelope->msg.empty()
                              ? "服务拒绝请求（" + std::to_string(envelope->code) + "）"
                              : envelope->msg;
    return std::unexpected(ApiError::rejection(Rejection{
        envelope->code, is_retryable_refusal(status, envelope->code), std::move(message)}));
  }
  return std::move(envelope->data);
}

}  // namespace vantorel::control
