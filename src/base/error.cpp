/*
 * Builds errors as an outermost message plus a flat list of causes, ordered from outer to inner,
 * which the full text joins in that order.
 */
#include "base/error.h"

#include <cstring>

namespace vantorel {

Error Error::from_errno(int error_number) {
  return Error(std::error_code(error_number, std::generic_category()).message());
}

Error Error::from_error_code(const std::error_code& code) { return Error(code.message()); }

Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

Error Error::context(std::string outer) && {
  Error wrapped(std::move(outer));
  wrapped.causes_.reserve(causes_.size() + 1);
  // The old message goes in ahead of its own causes: "b: c" given the context "a" reads "a: b: c".
  wrapped.causes_.push_back(std::move(message_));
  for (std::string& cause : causes_) wrapped.causes_.push_back(std::move(cause));
  return wrapped;
}

Error Error::caused_by(const Error& inner) && {
  // Appending keeps existing causes above the inner error's message and chain.
  causes_.push_back(inner.message_);
  causes_.insert(causes_.end(), inner.causes_.begin(), inner.causes_.end());
  return std::move(*this);
}

std::string Error::full_text() const {
  std::string text = message_;
  for (const std::string& cause : causes_) {
    text += ": ";
    text += cause;
  }
  return text;
}

}  // namespace vantorel
