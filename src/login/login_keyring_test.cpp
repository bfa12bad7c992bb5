// A login through the view keeps its session in the desktop's Secret Service (run under
// scripts/with_keyring): the entry of the API origin holds the session id, up to the longest one
// the client takes, and the console gets the same id without a notice.
#include <gtest/gtest.h>

#include "login/login_view.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

using testing::LoginHarness;
using testing::Reply;

LoginOutcome log_in(LoginHarness& h, const std::string& session_id) {
  h.api().script("POST", "/user/login",
                 Reply::ok(json::Value::object({{"session_id", session_id}})));
  h.send_code();
  h.t().type_text(h.window(), "246810");
  EXPECT_TRUE(h.t().click(h.window(), "登录"));
  h.wait_idle("the login");
  EXPECT_EQ(h.events().size(), 1u);
  if (h.events().empty()) return {};
  return std::get<LoginEvent::LoggedIn>(h.events()[0].value).outcome;
}

TEST(LoginKeyring, TheSessionOfALoginIsKeptForItsOrigin) {
  testing::HarnessOptions options;
  options.system_store = true;
  const std::string longest(512, 'k');
  for (const std::string& id : {std::string("3f2b8c1e-1d2a-4c7e-9b1f-0a6d5e4c3b2a"), longest}) {
    LoginHarness h(options);
    const LoginOutcome outcome = log_in(h, id);
    EXPECT_EQ(outcome.session_id, id);
    EXPECT_EQ(outcome.account_label, "138****8000");
    EXPECT_FALSE(outcome.notice) << *outcome.notice;
    auto stored = h.client().load_session();
    ASSERT_TRUE(stored.has_value()) << stored.error().full_text();
    EXPECT_EQ(*stored, id);
    ASSERT_TRUE(h.client().delete_session());
    EXPECT_FALSE(h.client().load_session()->has_value());
  }
}

}  // namespace
}  // namespace vantorel::login
