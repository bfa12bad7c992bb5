#pragma once

// Opening a document address (terms, privacy policy) with the desktop's default handler. Only
// https addresses with a host are ever handed on: a file: or custom-scheme address could start
// any program the desktop has registered for it.

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantorel::ui {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Asks the desktop to show `url`; an address that is not https with a host is refused.
  virtual Result<void> open(std::string_view url) = 0;
};

// The refusal of an address that `is_document_url` does not take.
Error refused_url_error();

// True for "https://host[:port][/path][?query][#fragment]" with a host of letters, digits, "-"
// and ".", and nothing but visible ASCII (no spaces, no control characters, no user part).
bool is_document_url(std::string_view url);

// The desktop's handler (on X11 through Qt, which runs xdg-open with the address as one
// argument). Needs the UI layer's App to exist.
std::shared_ptr<UrlOpener> desktop_url_opener();

}  // namespace vantorel::ui
