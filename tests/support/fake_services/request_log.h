#pragma once

// One log line per account API exchange, named by endpoint:
//   captcha, sms, login, user_info, service_info, session_create, connect_token, reroute,
//   reauth_token, session_delete, outcome, release_check, release_download (else "request")
// with "method", "path", "query" (when there is one), "session_id" (the Session-Id header or
// null), "body" (the decrypted request body as JSON; "body_text" when it is no JSON,
// "body_undecryptable" when it did not decrypt), "reply" ({"status", "code", "msg"}), "data"
// (the reply's data on tracker endpoints: the grant, the route) and "note" (what the account
// side noted: the challenge's gap, why an answer was refused).

#include <string_view>

#include "base/json_value.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::fake_services {

std::string_view endpoint_event(std::string_view method, std::string_view path);

json::Value describe_exchange(const testing::LoggedRequest& request, const testing::Reply& reply,
                              json::Value note);

}  // namespace vantorel::fake_services
