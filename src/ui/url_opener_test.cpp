// Which document addresses are handed to the desktop: https with a plain host only.
#include "ui/url_opener.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

TEST(UrlOpener, OnlyHttpsAddressesWithAPlainHostAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://vantorel.app/terms", true},
      {"https://docs.example.com:8443/privacy?lang=zh#top", true},
      {"https://example.com", true},
      {"http://example.com/terms", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"vantorel-handler://run", false},
      {"https://", false},
      {"https:///terms", false},
      {"https://user@example.com/", false},
      {"https://example.com:/", false},
      {"https://example.com:123456/", false},
      {"https://exa mple.com/", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"https://例子.com/", false},
      {"https://-x.example.com/", false},
      {"HTTPS://example.com/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_document_url(c.url), c.opened) << c.url;
  // The text check refuses this before any call into Qt's desktop services, so the test needs no
  // App and starts no program.
  EXPECT_FALSE(desktop_url_opener()->open("file:///etc/passwd").has_value());
}

}  // namespace
}  // namespace vantorel::ui
