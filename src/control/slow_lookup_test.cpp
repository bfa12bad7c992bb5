/*
 * Checks that a name lookup which hangs neither holds its own exchange beyond the deadline nor
 * blocks other exchanges. The helpers build a client and URLs around a fake service and start an
 * exchange on the tracking runtime as a future, so the test thread can watch it from outside. A
 * hanging name goes through a fixed order: hold it, start the exchange, see it end while the
 * lookup still waits, then release the name. The fake's connection and request counts show how far
 * the exchanges got.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "base/runtime.h"
#include "control/api_client.h"
#include "support/fake_api/fake_api.h"
#include "support/slow_resolver/slow_resolver.h"

namespace vantorel::control {
namespace {

namespace slow_resolver = testing::slow_resolver;
using testing::FakeApi;
using testing::Reply;
using Verb = ApiClient::Verb;
using namespace std::chrono_literals;

// Bounds every wait of these tests; a client that waits for a held lookup never gets there.
constexpr auto kPatience = 10s;

ApiClient client_of(const FakeApi& api) {
  auto made = ApiClient::create(api.client_settings());
  EXPECT_TRUE(made.has_value());
  return *made;
}

// The port is the fake's whatever the host, so URLs for different names lead to the same server
// and differ in the lookup.
Url url_at(const FakeApi& api, std::string_view host, std::string_view path) {
  auto base = parse_url("http://" + std::string(host) + ":" + std::to_string(api.port()) + "/");
  EXPECT_TRUE(base.has_value());
  return join_path(*base, path);
}

// The coroutine owns the client and the URL for as long as the exchange runs.
boost::asio::awaitable<ApiResult<json::Value>> exchange(
    ApiClient client, Url url, std::optional<std::chrono::milliseconds> deadline) {
  co_return co_await client.request_data(Verb::post, url, std::nullopt, std::nullopt, true,
                                         RequestOptions{deadline});
}

// Returns at once. Unlike a future from std::async, this one does not wait in its destructor;
// get() rethrows whatever the coroutine threw.
std::future<ApiResult<json::Value>> start(const ApiClient& client, Url url,
                                          std::optional<std::chrono::milliseconds> deadline) {
  return boost::asio::co_spawn(tracking_runtime().executor(),
                               exchange(client, std::move(url), deadline), boost::asio::use_future);
}

TEST(SlowLookup, TheDeadlineCoversTheLookupAndOtherExchangesGoOn) {
  FakeApi api;
  const ApiClient client = client_of(api);
  slow_resolver::Hold stuck("stuck.vantorel.test");

  auto held = start(client, url_at(api, stuck.name(), "/held"), 300ms);
  // Past this point the request is known to sit in the lookup, so the timeout seen next belongs to
  // that phase and not to connecting or reading.
  ASSERT_TRUE(slow_resolver::wait_until_waiting(stuck.name(), 1, kPatience));
  ASSERT_EQ(held.wait_for(kPatience), std::future_status::ready)
      << "the exchange waited for the lookup beyond its deadline";
  // Still waiting: the deadline ended the exchange, not an answer from the resolver.
  EXPECT_EQ(slow_resolver::waiting(stuck.name()), 1);
  auto timed_out = held.get();
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_TRUE(timed_out.error().is_transport());
  EXPECT_EQ(timed_out.error().full_text(), "无法连接账号或记牌服务: 请求超时");

  // While that lookup still hangs, names that answer are looked up and used at once: a name of
  // the test domain, localhost and an address literal.
  for (const char* host : {"fine.vantorel.test", "localhost", "127.0.0.1"}) {
    auto healthy = start(client, url_at(api, host, "/user/info"), std::nullopt);
    ASSERT_EQ(healthy.wait_for(kPatience), std::future_status::ready)
        << host << " waited behind the held lookup";
    auto reply = healthy.get();
    EXPECT_TRUE(reply.has_value()) << host << ": " << reply.error().full_text();
  }
  EXPECT_EQ(slow_resolver::waiting(stuck.name()), 1);

  // The abandoned lookup's answer, when it comes, goes nowhere.
  slow_resolver::release(stuck.name());
  ASSERT_TRUE(slow_resolver::wait_until_answered(stuck.name(), 1, kPatience));
  auto after = start(client, url_at(api, "127.0.0.1", "/user/info"), std::nullopt);
  ASSERT_EQ(after.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(after.get().has_value());
  EXPECT_TRUE(api.requests_to("/held").empty());
  // Three healthy exchanges and the last one make four; the held one timed out before it had an
  // address to connect to.
  EXPECT_EQ(api.connections(), 4u);
}

TEST(SlowLookup, AnUnknownNameIsATransportError) {
  FakeApi api;
  // The temporary client may die with this statement, since the coroutine holds its own copy.
  auto reply = start(client_of(api), url_at(api, "missing.vantorel.test", "/x"), std::nullopt);
  ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
  auto result = reply.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_transport());
  EXPECT_TRUE(result.error().full_text().starts_with("无法连接账号或记牌服务: 无法解析主机名："))
      << result.error().full_text();
  EXPECT_EQ(api.connections(), 0u);
}

TEST(SlowLookup, TheOutcomeReportGivesUpWithinItsDeadline) {
  auto ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(ca.has_value()) << ca.error().full_text();
  FakeApi api(FakeApi::Options{.ca = *ca, .tls_names = {"report.vantorel.test"}});
  auto settings = api.client_settings();
  settings.origin = api.origin_with_host("report.vantorel.test");
  settings.outcome_deadline = 300ms;
  auto client = ApiClient::create(settings);
  ASSERT_TRUE(client.has_value());

  // The hold must be in place before the report starts, or the lookup could be answered at once.
  slow_resolver::Hold stuck("report.vantorel.test");
  auto report = boost::asio::co_spawn(tracking_runtime().executor(),
                                      client->report_connection_outcome("sess", "startup", "ready"),
                                      boost::asio::use_future);
  ASSERT_EQ(report.wait_for(kPatience), std::future_status::ready)
      << "the report waited for the lookup beyond its deadline";
  EXPECT_EQ(slow_resolver::waiting(stuck.name()), 1);
  // The report yields no result to inspect; get() would only rethrow an exception, which fails the
  // test.
  report.get();

  // Once the name answers again, a report reaches the service.
  slow_resolver::release(stuck.name());
  block_on(client->report_connection_outcome("sess", "startup", "ready"));
  // Exactly one: the first report gave up during the lookup, and the release did not bring it
  // back.
  EXPECT_EQ(api.requests_to("/tracker/v1/connection-outcomes").size(), 1u);
}

}  // namespace
}  // namespace vantorel::control
