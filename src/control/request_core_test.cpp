/*
 * Drives ApiClient over real connections to a fake server and checks what the caller gets back and
 * what went over the wire. A test scripts the reply for a path, sends a request with call() or a
 * typed request, then compares the value, the rejection or the error text, or looks at the
 * requests the server logged. Scripting has to come before the call that uses it. The expected
 * texts also show which layer reported a failure: some come from the HTTP client as they are,
 * others with connection context in front.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "base/json_reader.h"
#include "base/runtime.h"
#include "control/api_client.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

using testing::FakeApi;
using testing::Reply;
using Verb = ApiClient::Verb;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so scripted replies and logged requests do not
// carry over from one test to another.
struct RequestCore : ::testing::Test {
  // Makes a new client on each use, so calls within one test can have different time-outs against
  // the same server.
  ApiClient client(std::chrono::milliseconds timeout = 8000ms) {
    auto made = ApiClient::create(api.client_settings(timeout));
    EXPECT_TRUE(made.has_value());
    return *made;
  }
  Url url(std::string_view path) {
    auto base = parse_url(api.origin());
    return join_path(*base, path);
  }
  // The defaults give an encrypted POST without body or session. block_on waits for the coroutine,
  // so tests can read the result directly.
  ApiResult<json::Value> call(std::string_view path, bool encrypted = true,
                              std::optional<json::Value> body = std::nullopt,
                              std::optional<std::string> session = std::nullopt,
                              std::chrono::milliseconds timeout = 8000ms) {
    return block_on(client(timeout).request_data(Verb::post, url(path), std::move(body),
                                                 std::move(session), encrypted));
  }

  FakeApi api;
};

TEST_F(RequestCore, ClassifiesReplies) {
  // code, retry and message are the expected Rejection; they are not compared when ok is true.
  // Unreadable replies are expected with code 0.
  struct Case {
    const char* what;
    Reply reply;
    bool ok;
    std::int64_t code;
    bool retry;
    const char* message;
  };
  // Either the code or the status can make a refusal retryable: 10010 does so even on a 404, and
  // 429 or 503 do so with code 0. Codes 10009 and -3 do not. A given msg replaces the default
  // text. When the reply cannot be read, the status alone decides: 500 and 502 are retryable, 200
  // and 404 are not.
  const Case cases[] = {
      {"success", Reply::ok(json::Value::object({{"a", 1}})), true, 0, false, ""},
      {"code 10009", Reply::envelope(10009), false, 10009, false, "服务拒绝请求（10009）"},
      {"code 10010 with msg", Reply::envelope(10010, "x"), false, 10010, true, "x"},
      {"code 5", Reply::envelope(5), false, 5, true, "服务拒绝请求（5）"},
      {"code 10007", Reply::envelope(10007), false, 10007, true, "服务拒绝请求（10007）"},
      {"code 10008", Reply::envelope(10008), false, 10008, true, "服务拒绝请求（10008）"},
      {"negative code", Reply::envelope(-3), false, -3, false, "服务拒绝请求（-3）"},
      {"429 with code 0", Reply::envelope(0, "", {}, 429), false, 0, true, "服务拒绝请求（0）"},
      {"503 with code 0", Reply::envelope(0, "", {}, 503), false, 0, true, "服务拒绝请求（0）"},
      {"404 with code 10010", Reply::envelope(10010, "", {}, 404), false, 10010, true,
       "服务拒绝请求（10010）"},
      {"403 with code 0", Reply::envelope(0, "", {}, 403), false, 0, false, "服务拒绝请求（0）"},
      {"302 is not followed", Reply::envelope(0, "", {}, 302), false, 0, false,
       "服务拒绝请求（0）"},
      {"502 HTML", Reply::raw(502, "<html>bad gateway</html>"), false, 0, true,
       "服务返回了无法读取的响应（HTTP 502）"},
      {"404 HTML", Reply::raw(404, "<html>not found</html>"), false, 0, false,
       "服务返回了无法读取的响应（HTTP 404）"},
      {"plain JSON on an encrypted call", Reply::raw(200, "{\"code\":0,\"data\":null}"), false, 0,
       false, "服务返回了无法读取的响应（HTTP 200）"},
      {"whitespace only", Reply::raw(200, "  \r\n"), false, 0, false,
       "服务返回了无法读取的响应（HTTP 200）"},
      {"code twice", Reply::envelope_json("{\"code\":0,\"code\":0,\"data\":1}"), false, 0, false,
       "服务返回了无法读取的响应（HTTP 200）"},
      {"code as a string", Reply::envelope_json("{\"code\":\"0\"}"), false, 0, false,
       "服务返回了无法读取的响应（HTTP 200）"},
      {"code missing", Reply::envelope_json("{\"msg\":\"\"}"), false, 0, false,
       "服务返回了无法读取的响应（HTTP 200）"},
      {"trailing text", Reply::envelope_json("{\"code\":0} x"), false, 0, false,
       "服务返回了无法读取的响应（HTTP 200）"},
      {"not JSON, 500", Reply::envelope_json("oops", 500), false, 0, true,
       "服务返回了无法读取的响应（HTTP 500）"},
  };
  for (const auto& c : cases) {
    api.script("POST", "/probe", c.reply);
    auto result = call("/probe");
    if (c.ok) {
      EXPECT_TRUE(result.has_value()) << c.what;
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.what;
    const Rejection* rejection = result.error().find_rejection();
    // A null pointer here would mean that the failure was reported as something other than the
    // service's refusal, such as a transport error.
    ASSERT_NE(rejection, nullptr) << c.what << ": " << result.error().full_text();
    EXPECT_EQ(*rejection, (Rejection{c.code, c.retry, c.message})) << c.what;
    EXPECT_EQ(result.error().full_text(), c.message) << c.what;
    EXPECT_EQ(result.error().is_retryable(), c.retry) << c.what;
  }
}

TEST_F(RequestCore, ReadsDataIntoTheRecordOrAsItIs) {
  // This reply carries null as its data, which the next two requests read in different ways.
  api.script("POST", "/user/login", Reply::ok());
  auto as_record = block_on(client().request<LoginReply>(Verb::post, url("/user/login"),
                                                         std::nullopt, std::nullopt, true));
  ASSERT_FALSE(as_record.has_value());
  // Data of the wrong shape is neither a refusal nor retryable: the service accepted the call, but
  // the record cannot be built from null.
  EXPECT_EQ(as_record.error().find_rejection(), nullptr);
  EXPECT_FALSE(as_record.error().is_retryable());
  EXPECT_EQ(as_record.error().full_text(), "invalid type: null, expected struct Login");

  api.script("POST", "/user/login", Reply::ok());
  // The same reply succeeds when the caller asks for the raw value, since null is a valid JSON
  // value.
  auto as_value = block_on(client().request<json::Value>(Verb::post, url("/user/login"),
                                                         std::nullopt, std::nullopt, true));
  ASSERT_TRUE(as_value.has_value());
  EXPECT_TRUE(as_value->is_null());

  // A key repeated inside "data" keeps its last value.
  api.script(
      "POST", "/user/login",
      Reply::envelope_json("{\"code\":0,\"data\":{\"session_id\":\"a\",\"session_id\":\"b\"}}"));
  auto repeated = block_on(client().request<LoginReply>(Verb::post, url("/user/login"),
                                                        std::nullopt, std::nullopt, true));
  // Repeats are tolerated only within the data; a repeated "code" in the envelope itself makes the
  // reply unreadable, as ClassifiesReplies shows.
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->session_id, "b");
}

TEST_F(RequestCore, SendsTheFixedHeadersInOrder) {
  // The first call has a body and a session, the second neither, so the log shows which headers
  // depend on them.
  call("/a", true, json::Value::object({{"b", 1}, {"a", "中"}}), "sess-1");
  call("/b", true);
  auto logged = api.requests();
  ASSERT_EQ(logged.size(), 2u);
  // Compared as an ordered list, so a moved, extra or missing header fails the test.
  // Content-Length counts the bytes sent, that is the encrypted text and not the JSON.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(api.port())},
      {"App-Version", "0.1.18"},
      {"Device-Model", "Vantorel Desktop"},
      {"OS-Version", "windows"},
      {"Accept", "application/json"},
      {"Session-Id", "sess-1"},
      {"Content-Type", "application/json"},
      {"Content-Length", std::to_string(logged[0].raw_body.size())},
  };
  EXPECT_EQ(logged[0].headers, expected);
  // The keys stay in insertion order, b before a, and the non-ASCII character is sent as it is
  // rather than escaped.
  EXPECT_EQ(logged[0].body, "{\"b\":1,\"a\":\"中\"}");
  EXPECT_NE(logged[0].raw_body, *logged[0].body);  // it travelled encrypted
  EXPECT_FALSE(logged[1].header("Session-Id"));
  EXPECT_FALSE(logged[1].header("Content-Type"));
  EXPECT_FALSE(logged[1].header("User-Agent"));
  EXPECT_FALSE(logged[1].header("Cookie"));
  EXPECT_EQ(logged[1].raw_body, "");
}

TEST_F(RequestCore, PlainCallsSendAndReadPlainText) {
  Reply reply = Reply::ok(json::Value::object({{"x", 1}}));
  // The server must answer in plain text too, because an unencrypted call also reads its reply
  // without decrypting.
  reply.plain = true;
  api.script("POST", "/web/app-releases/v1/x", reply);
  auto result = call("/web/app-releases/v1/x", false, json::Value::object({{"k", "v"}}));
  ASSERT_TRUE(result.has_value()) << result.error().full_text();
  EXPECT_EQ(api.requests().back().raw_body, "{\"k\":\"v\"}");
}

TEST_F(RequestCore, LimitsTheReplyBodyTo2MiB) {
  // The same value as the default body_limit in HttpOptions, 2097152 bytes.
  constexpr std::size_t kLimit = 2 * 1024 * 1024;
  // Both framings are tried because the HTTP client can notice the excess at two points: with the
  // header when a length is declared, or only while the body grows when it is chunked.
  for (bool chunked : {false, true}) {
    // Exactly the limit is read in full (and, being no envelope, is unreadable).
    api.script("POST", "/big", Reply::of_size(kLimit, chunked));
    auto at_limit = call("/big");
    ASSERT_FALSE(at_limit.has_value());
    EXPECT_EQ(at_limit.error().full_text(), "服务返回了无法读取的响应（HTTP 200）") << chunked;

    api.script("POST", "/big", Reply::of_size(kLimit + 1, chunked));
    auto over = call("/big");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().full_text(), "服务响应过大") << chunked;
    // Too large a body is not a transport error, so it is not offered for a retry.
    EXPECT_EQ(over.error().kind(), ApiError::Kind::other);
    EXPECT_FALSE(over.error().is_retryable());
  }
}

TEST_F(RequestCore, TransportFailuresAreRetryable) {
  // The connection closes before any reply, which the HTTP client reports as no_reply; such
  // failures get the connection text in front.
  api.script("POST", "/t", Reply::closing());
  auto closed = call("/t");
  ASSERT_FALSE(closed.has_value());
  EXPECT_TRUE(closed.error().is_transport());
  EXPECT_TRUE(closed.error().full_text().starts_with("无法连接账号或记牌服务: "))
      << closed.error().full_text();

  // The padding makes the body long enough to be cut off after the headers have gone out.
  Reply mid = Reply::ok(json::Value::object({{"padding", std::string(4000, 'p')}}));
  mid.close_mid_body = true;
  api.script("POST", "/t", mid);
  auto cut = call("/t");
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().is_transport());
  // A body that breaks off is the HTTP client's own error, without the connection context.
  EXPECT_FALSE(cut.error().full_text().starts_with("无法连接账号或记牌服务"))
      << cut.error().full_text();
}

TEST_F(RequestCore, TheWholeExchangeHasADeadline) {
  api.script("POST", "/slow", Reply::hanging());
  // The server never answers, so the 300 ms limit ends the call before any header arrives.
  auto hung = call("/slow", true, std::nullopt, std::nullopt, 300ms);
  ASSERT_FALSE(hung.has_value());
  EXPECT_TRUE(hung.error().is_transport());
  EXPECT_EQ(hung.error().full_text(), "无法连接账号或记牌服务: 请求超时");

  // The deadline also covers a body that stalls after the headers.
  Reply stalled = Reply::ok(json::Value::object({{"padding", std::string(4000, 'p')}}));
  // Far longer than the 1500 ms allowed below, so the body cannot arrive in time.
  stalled.body_delay = 60s;
  api.script("POST", "/slow", stalled);
  // Longer than the 300 ms above, to leave the headers time to arrive: the time-out has to fall in
  // the body read, which has its own message.
  auto stalled_result = call("/slow", true, std::nullopt, std::nullopt, 1500ms);
  ASSERT_FALSE(stalled_result.has_value());
  EXPECT_TRUE(stalled_result.error().is_transport());
  EXPECT_EQ(stalled_result.error().full_text(), "读取响应超时");
}

// Puts interim replies in front of a final one; they are sent in the order given.
Reply behind(std::vector<testing::InterimReply> interim, Reply final_reply) {
  final_reply.interim = std::move(interim);
  return final_reply;
}

TEST_F(RequestCore, InterimRepliesAreSkippedUpToTheFinalOne) {
  const testing::InterimReply early_hints{103, {{"Link", "</a.css>; rel=preload"}}, std::nullopt};
  const testing::InterimReply go_on{100, {}, std::nullopt};
  const testing::InterimReply processing{102, {}, std::nullopt};
  // No meaning is assigned to 199, but it lies in the 1xx range and must be skipped like the
  // others.
  const testing::InterimReply unassigned{199, {{"X-Why", "none"}}, std::nullopt};
  struct Case {
    const char* what;
    Reply reply;
    bool ok;
    const char* error = "";  // the full text when not ok
    bool retry = false;
  };
  // The final reply alone decides the outcome: 503 stays retryable and a 10009 refusal stays
  // final, whatever came before them.
  const Case cases[] = {
      {"200 behind 103", behind({early_hints}, Reply::ok(1)), true},
      {"200 behind several", behind({go_on, processing, early_hints, unassigned}, Reply::ok(1)),
       true},
      {"503 behind 100", behind({go_on}, Reply::raw(503, "busy")), false,
       "服务返回了无法读取的响应（HTTP 503）", true},
      {"refusal behind 103", behind({early_hints}, Reply::envelope(10009)), false,
       "服务拒绝请求（10009）", false},
      // The client never asks to switch protocols: a 101 is a final reply, and no envelope.
      {"101", Reply::raw(101, ""), false, "服务返回了无法读取的响应（HTTP 101）", false},
      {"101 behind 100", behind({go_on}, Reply::raw(101, "")), false,
       "服务返回了无法读取的响应（HTTP 101）", false},
  };
  for (const auto& c : cases) {
    api.script("POST", "/interim", c.reply);
    auto result = call("/interim");
    ASSERT_EQ(result.has_value(), c.ok)
        << c.what << ": " << (result ? "" : result.error().full_text());
    if (c.ok) {
      // The value must be the final reply's data, which shows that the interim heads did not
      // disturb the reading of its body.
      EXPECT_EQ(*result, json::Value(1)) << c.what;
      continue;
    }
    EXPECT_EQ(result.error().full_text(), c.error) << c.what;
    EXPECT_EQ(result.error().is_retryable(), c.retry) << c.what;
  }

  // Interim replies count against the same deadline: a 100 and then nothing is a time-out.
  Reply stalls = Reply::hanging();
  stalls.interim = {go_on};
  api.script("POST", "/interim", stalls);
  // The 100 does not restart the clock, and as no final header arrived the failure still counts as
  // no reply, with the connection text in front.
  auto stalled = call("/interim", true, std::nullopt, std::nullopt, 300ms);
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error().full_text(), "无法连接账号或记牌服务: 请求超时");
}

TEST_F(RequestCore, HeaderBlocksUpTo64KiBAreRead) {
  constexpr std::size_t kLimit = 64 * 1024;
  // head is the size wanted for the whole header block, status line and blank line included, so
  // the rows can sit exactly on the limit.
  auto sized = [](std::size_t head, unsigned status = 200) {
    Reply reply = status == 200 ? Reply::ok(1) : Reply::raw(status, "busy");
    reply.head_size = head;
    return reply;
  };
  // Builds a 103 whose own header block has the given size.
  auto interim_of = [](std::size_t head) { return testing::InterimReply{103, {}, head}; };
  struct Case {
    const char* what;
    Reply reply;
    const char* error;  // empty: the call succeeds
  };
  // The limit of 65536 bytes covers all blocks together: 32768 for the interim and 32768 for the
  // final one just fit, and one byte more fails. The status in the message is that of the block
  // that went over, so an oversized interim reply reports 103.
  const Case cases[] = {
      {"20 KiB of headers", sized(20 * 1024), ""},
      {"exactly the limit", sized(kLimit), ""},
      {"one byte over", sized(kLimit + 1), "服务返回了无法读取的响应（HTTP 200）"},
      // Too much to read is final, also for a status that would otherwise be retried.
      {"over on a 503", sized(kLimit + 1, 503), "服务返回了无法读取的响应（HTTP 503）"},
      {"interim and final together at the limit",
       behind({interim_of(kLimit / 2)}, sized(kLimit / 2)), ""},
      {"interim and final together over", behind({interim_of(kLimit / 2)}, sized(kLimit / 2 + 1)),
       "服务返回了无法读取的响应（HTTP 200）"},
      {"interim alone over", behind({interim_of(kLimit + 1)}, Reply::ok(1)),
       "服务返回了无法读取的响应（HTTP 103）"},
  };
  for (const auto& c : cases) {
    api.script("POST", "/heads", c.reply);
    auto result = call("/heads");
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error().full_text();
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.what;
    const Rejection* rejection = result.error().find_rejection();
    ASSERT_NE(rejection, nullptr) << c.what << ": " << result.error().full_text();
    // retry is false in every failing row, even for 503, although a 503 with a readable head is
    // retryable.
    EXPECT_EQ(*rejection, (Rejection{0, false, c.error})) << c.what;
  }
}

TEST_F(RequestCore, AClosedPortIsATransportError) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. Closing the acceptor leaves nobody listening there,
  // so the connection is refused.
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto port = probe.local_endpoint().port();
  probe.close();
  // Starts from valid settings and changes only the origin, so the closed port is the only reason
  // left for a failure.
  auto settings = api.client_settings();
  settings.origin = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto made = ApiClient::create(settings);
  ASSERT_TRUE(made.has_value());
  auto result =
      block_on(made->request_data(Verb::get, made->origin(), std::nullopt, std::nullopt, true));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_transport());
  EXPECT_TRUE(result.error().full_text().starts_with("无法连接账号或记牌服务: "));
}

TEST_F(RequestCore, RefusesHeaderValuesThatCouldEndALine) {
  // The third value needs its explicit length, since construction from a literal would stop at the
  // zero byte. The last is DEL, the first value above the accepted range.
  for (const std::string& bad : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"),
                                 std::string("a\0b", 3), std::string("\x7f")}) {
    auto result = call("/h", true, std::nullopt, bad);
    ASSERT_FALSE(result.has_value());
    // The text names the header but does not repeat its value.
    EXPECT_EQ(result.error().full_text(), "无法连接账号或记牌服务: 请求头 Session-Id 的值无效");
  }
  // The values are checked before a connection is opened, so the server must have logged nothing.
  EXPECT_TRUE(api.requests().empty());
}

TEST(RejectionDebugForm, ListsTheFieldsInOrder) {
  // Quotation marks inside the message are escaped, which keeps the end of the message unambiguous
  // in the output.
  EXPECT_EQ((Rejection{10010, true, "x \"y\""}).debug_string(),
            "Rejection { code: 10010, retry: true, message: \"x \\\"y\\\"\" }");
}

}  // namespace
}  // namespace vantorel::control
