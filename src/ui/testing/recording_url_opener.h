#pragma once

// Test support: a URL opener that records what it was asked to open and opens nothing.

#include <string>
#include <vector>

#include "ui/url_opener.h"

namespace vantorel::ui::testing {

class RecordingUrlOpener final : public UrlOpener {
 public:
  // Takes what the desktop opener takes, and refuses the rest the same way.
  Result<void> open(std::string_view url) override {
    if (!is_document_url(url)) return fail(refused_url_error());
    opened_.emplace_back(url);
    return {};
  }
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
};

}  // namespace vantorel::ui::testing
