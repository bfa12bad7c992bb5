/*
 * Turns one HTTP exchange into what a log line needs: an event name chosen from method and path,
 * and a JSON object describing request and reply. The two functions are independent and keep no
 * state. A body that cannot be parsed or an unknown route still gives a usable result, so neither
 * function has an error path.
 */
#include "support/fake_services/request_log.h"

#include "base/json_reader.h"

namespace vantorel::fake_services {

// Exact routes are tried first, then session paths with an id in them. The returned view points at
// a string literal, so it outlives both arguments.
std::string_view endpoint_event(std::string_view method, std::string_view path) {
  struct Route {
    std::string_view method;
    std::string_view path;
    std::string_view event;
  };
  static constexpr Route kExact[] = {
      {"GET", "/captcha/picture", "captcha"},
      {"POST", "/captcha/sms", "sms"},
      {"POST", "/user/login", "login"},
      {"POST", "/user/info", "user_info"},
      {"GET", "/info", "service_info"},
      {"POST", "/tracker/v1/sessions", "session_create"},
      {"POST", "/tracker/v1/connection-outcomes", "outcome"},
      {"GET", "/web/app-releases/v1/channels/windows/production", "release_check"},
      {"GET", "/web/app-releases/v1/channels/windows/production/download", "release_download"},
  };
  for (const auto& route : kExact) {
    if (route.method == method && route.path == path) return route.event;
  }
  // The closing slash keeps the bare collection path out of this branch. For
  // "/tracker/v1/sessions/abc/reroute" the rest is "abc/reroute", and the text after its first
  // slash, "reroute", is the operation; a further segment would make it match nothing.
  constexpr std::string_view sessions = "/tracker/v1/sessions/";
  if (path.starts_with(sessions)) {
    const std::string_view rest = path.substr(sessions.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return method == "DELETE" ? "session_delete" : "request";
    const std::string_view operation = rest.substr(slash + 1);
    if (method == "POST" && operation == "connect-token") return "connect_token";
    if (method == "POST" && operation == "reroute") return "reroute";
    if (method == "POST" && operation == "reauth-token") return "reauth_token";
  }
  return "request";
}

json::Value describe_exchange(const testing::LoggedRequest& request, const testing::Reply& reply,
                              json::Value note) {
  json::Value line = json::Value::object({{"method", request.method}, {"path", request.path}});
  if (!request.query.empty()) line.set("query", request.query);
  const auto session = request.header("Session-Id");
  line.set("session_id", session ? json::Value(*session) : json::Value());
  if (request.body) {
    if (auto parsed = json::parse(*request.body)) {
      line.set("body", std::move(*parsed));
    } else {
      line.set("body_text", *request.body);
    }
  } else if (!request.raw_body.empty()) {
    line.set("body_undecryptable", true);
  }

  json::Value answer = json::Value::object({{"status", reply.status}});
  if (reply.hang) answer.set("hang", true);
  if (reply.close_without_reply) answer.set("close", true);
  // A raw body takes precedence over an envelope, and only its size is logged, which keeps binary
  // downloads out of the line. An envelope that is not a JSON object adds nothing.
  if (reply.envelope_text && !reply.raw_body) {
    if (auto envelope = json::parse(*reply.envelope_text); envelope && envelope->is_object()) {
      if (const auto* code = envelope->find("code")) answer.set("code", *code);
      if (const auto* msg = envelope->find("msg")) answer.set("msg", *msg);
      const auto* data = envelope->find("data");
      // The data goes on the line itself, beside the reply and not inside it.
      if (data != nullptr && request.path.starts_with("/tracker/")) line.set("data", *data);
    }
  } else if (reply.raw_body) {
    answer.set("bytes", reply.raw_body->size());
  }
  line.set("reply", std::move(answer));
  if (!note.is_null()) line.set("note", std::move(note));
  return line;
}

}  // namespace vantorel::fake_services
