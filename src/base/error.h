#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vantorel {

// An error as the user sees it: an outermost message and the chain of causes beneath it.
// The full text joins them with ": ", outermost first ("无法保存偏好：" lines and `main` print it).
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The text of an operating-system error number, with no added context.
  static Error from_errno(int error_number);
  static Error from_error_code(const std::error_code& code);

  // A new error whose cause is this one: `Error("读取失败").caused_by(io)` reads
  // "读取失败: <io's full text>".
  [[nodiscard]] Error context(std::string outer) const&;
  [[nodiscard]] Error context(std::string outer) &&;

  // Adds a cause beneath the innermost one.
  [[nodiscard]] Error caused_by(const Error& inner) &&;

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // The outermost message followed by every cause, joined by ": ".
  std::string full_text() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that yields `Result<T>`.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace vantorel
