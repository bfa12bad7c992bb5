/*
 * Builds API errors from rejections, transport failures and other causes, and keeps the rejection
 * inside the error when outer text is wrapped around it.
 */
#include "control/api_error.h"

namespace vantorel::control {

std::string Rejection::debug_string() const {
  std::string escaped;
  for (char c : message) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "Rejection { code: " + std::to_string(code) + ", retry: " + (retry ? "true" : "false") +
         ", message: \"" + escaped + "\" }";
}

ApiError ApiError::rejection(Rejection rejection) {
  // The message is copied into the error before the rejection is moved, so both hold the text.
  Error error(rejection.message);
  return ApiError(Kind::rejection, std::move(error), std::move(rejection));
}

ApiError ApiError::transport(Error error) {
  return ApiError(Kind::transport, std::move(error), std::nullopt);
}

ApiError ApiError::other(Error error) {
  return ApiError(Kind::other, std::move(error), std::nullopt);
}

bool ApiError::is_retryable() const {
  if (kind_ == Kind::transport) return true;
  // The flag still counts after wrapping, since `context` carries the rejection along.
  return rejection_ && rejection_->retry;
}

ApiError ApiError::context(std::string outer) const {
  return ApiError(kind_, error_.context(std::move(outer)), rejection_);
}

}  // namespace vantorel::control
