#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/error.h"

namespace vantorel::control {

// A reply the service refused or that could not be read. Shown as `message` alone.
struct Rejection {
  std::int64_t code = 0;
  bool retry = false;
  std::string message;

  // Rejection { code: 10010, retry: true, message: "x" }
  std::string debug_string() const;

  friend bool operator==(const Rejection&, const Rejection&) = default;
};

// The error of an API call: the text chain the user sees, plus what callers decide on.
class ApiError {
 public:
  enum class Kind {
    rejection,  // the service refused the call or its reply was unreadable
    transport,  // the HTTP client failed: no reply, or the body could not be read
    other,      // everything else: an oversized reply, a record that does not fit, a bad input
  };

  static ApiError rejection(Rejection rejection);
  static ApiError transport(Error error);
  static ApiError other(Error error);

  Kind kind() const { return kind_; }
  // The rejection this error is or wraps, if any.
  const Rejection* find_rejection() const { return rejection_ ? &*rejection_ : nullptr; }
  bool is_transport() const { return kind_ == Kind::transport; }
  // What the tracker calls that try twice repeat on: a rejection with its retry flag, or a
  // transport error.
  bool is_retryable() const;

  const Error& error() const { return error_; }
  std::string full_text() const { return error_.full_text(); }

  // The same error under an outer text; the kind and any rejection stay as they are.
  [[nodiscard]] ApiError context(std::string outer) const;

 private:
  ApiError(Kind kind, Error error, std::optional<Rejection> rejection)
      : kind_(kind), error_(std::move(error)), rejection_(std::move(rejection)) {}

  Kind kind_;
  Error error_;
  std::optional<Rejection> rejection_;
};

template <class T>
using ApiResult = std::expected<T, ApiError>;

}  // namespace vantorel::control
