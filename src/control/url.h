#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantorel::control {

// An absolute URL in the normal form that the API rules compare: scheme and domain names in lower
// case, the default port of the scheme dropped, an empty path of http(s)/ws(s) read as "/".
struct Url {
  std::string scheme;
  // A domain name, dotted IPv4, or IPv6 in brackets ("[::1]"); empty when the URL has no authority.
  std::string host;
  std::optional<std::uint16_t> port;  // only a port that is not the scheme's default
  std::string path;
  std::optional<std::string> query;  // without "?"
  bool has_fragment = false;
  bool has_user = false;      // a non-empty user name
  bool has_password = false;  // a non-empty password
  bool host_is_ipv4 = false;
  bool host_is_ipv6 = false;

  // The host as a resolver and TLS see it: IPv6 without its brackets.
  std::string host_name() const;
  std::uint16_t effective_port() const;
  // scheme "://" host [":" port] path ["?" query]
  std::string text() const;
  // path ["?" query], what a request line carries.
  std::string target() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses an absolute URL; the error is the parser's own text. A URL without an authority parses
// with an empty host; a port above 65535 does not parse.
Result<Url> parse_url(std::string_view text);

// localhost, an IPv4 address whose first octet is 127, or ::1.
bool is_loopback_host(const Url& url);

// Resolves an absolute path (with an optional query) against a base: the base's path and query are
// replaced. Characters a path may not carry are percent-encoded.
Url join_path(const Url& base, std::string_view absolute_path, std::string_view query = {});

// Percent-encodes one path segment (everything but unreserved characters and sub-delimiters).
std::string encode_path_segment(std::string_view segment);

}  // namespace vantorel::control
