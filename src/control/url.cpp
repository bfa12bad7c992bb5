#include "control/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>

namespace vantorel::control {
namespace {

// ASCII only: the C library's tolower follows the process locale, which a desktop sets from the
// user's environment (a Turkish one would turn "I" into a dotless i).
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool is_special(std::string_view scheme) { return default_port(scheme).has_value(); }

// A port written in decimal digits (leading zeros allowed), at most 65535.
std::optional<std::uint16_t> port_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool keeps_in_path(unsigned char c) {
  const bool ascii_alnum =
      (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return ascii_alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '$' ||
         c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
         c == ';' || c == '=' || c == ':' || c == '@';
}

}  // namespace

std::string Url::host_name() const {
  if (host_is_ipv6 && host.size() >= 2) return host.substr(1, host.size() - 2);
  return host;
}

std::uint16_t Url::effective_port() const {
  if (port) return *port;
  return default_port(scheme).value_or(0);
}

std::string Url::text() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  out += target();
  return out;
}

std::string Url::target() const {
  std::string out = path.empty() ? "/" : path;
  if (query) out += "?" + *query;
  return out;
}

Result<Url> parse_url(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return fail("无效的网址：" + parsed.error().message());
  const boost::urls::url_view& view = *parsed;
  Url url;
  url.scheme = lower(view.scheme());
  // An absolute URL without an authority ("mailto:x@y") parses; it simply has no host, which the
  // rules that need one refuse in their own words.
  switch (view.host_type()) {
    case boost::urls::host_type::ipv4:
      url.host_is_ipv4 = true;
      url.host = std::string(view.encoded_host());
      break;
    case boost::urls::host_type::ipv6:
      url.host_is_ipv6 = true;
      url.host = "[" + view.host_ipv6_address().to_string() + "]";
      break;
    case boost::urls::host_type::name:
      url.host = lower(view.encoded_host());
      break;
    default:
      url.host = lower(view.encoded_host_address());
      break;
  }
  if (view.has_port() && !view.port().empty()) {
    // Read from the text: Boost.URL's own port number keeps only 16 bits of a larger value.
    auto number = port_number(view.port());
    if (!number) return fail("无效的网址：端口无效");
    if (default_port(url.scheme) != *number) url.port = *number;
  }
  url.path = std::string(view.encoded_path());
  if (url.path.empty() && is_special(url.scheme)) url.path = "/";
  if (view.has_query()) url.query = std::string(view.encoded_query());
  url.has_fragment = view.has_fragment();
  url.has_user = view.has_userinfo() && !view.encoded_user().empty();
  // "https://:@host/" has an empty password, which is no password at all.
  url.has_password = view.has_password() && !view.encoded_password().empty();
  return url;
}

bool is_loopback_host(const Url& url) {
  if (url.host == "localhost") return true;
  if (url.host_is_ipv4) return url.host.starts_with("127.");
  if (url.host_is_ipv6) return url.host == "[::1]";
  return false;
}

std::string encode_path_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    if (keeps_in_path(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Url join_path(const Url& base, std::string_view absolute_path, std::string_view query) {
  Url out = base;
  out.path = std::string(absolute_path.empty() ? "/" : absolute_path);
  out.query.reset();
  if (!query.empty()) out.query = std::string(query);
  out.has_fragment = false;
  return out;
}

}  // namespace vantorel::control
