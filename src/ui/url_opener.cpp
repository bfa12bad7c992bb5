/*
 * Hands https addresses to the desktop's default handler after two checks in turn: a scan of the
 * raw text, then Qt's strict parse. Both refusals give the same error, while a desktop that fails
 * to open the address gives its own.
 */
#include "ui/url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace vantorel::ui {

namespace {

constexpr std::string_view kScheme = "https://";

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

class DesktopUrlOpener final : public UrlOpener {
 public:
  Result<void> open(std::string_view url) override {
    if (!is_document_url(url)) return fail(refused_url_error());
    const QUrl qurl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                    QUrl::StrictMode);
    if (!qurl.isValid() || qurl.scheme() != QStringLiteral("https") || qurl.host().isEmpty()) {
      return fail(refused_url_error());
    }
    if (!QDesktopServices::openUrl(qurl)) return fail("没能打开链接，请检查系统的默认浏览器设置");
    return {};
  }
};

}  // namespace

Error refused_url_error() { return Error("只能打开 https 网址"); }

bool is_document_url(std::string_view url) {
  if (!url.starts_with(kScheme)) return false;
  for (char c : url) {
    // Bytes of a multi-byte UTF-8 character fail either way: negative where char is signed, 0x80
    // and up where it is not.
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  std::string_view rest = url.substr(kScheme.size());
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view host = authority;
  // "docs.example.com:8443" splits into that host and port "8443".
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
    }
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  // A user part ends here too, as "@" is no host character; in "user:pw@host" the port check
  // already fails.
  for (char c : host) {
    if (!is_host_char(c)) return false;
  }
  return true;
}

std::shared_ptr<UrlOpener> desktop_url_opener() { return std::make_shared<DesktopUrlOpener>(); }

}  // namespace vantorel::ui
