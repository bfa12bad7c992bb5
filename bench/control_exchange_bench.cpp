// One request/response through the whole request core (body written, encrypted, sent, received,
// decrypted, envelope and record read) against the fake API on loopback, with and without the
// payload cipher, and with the host given by name; how many connections a burst of 100
// sequential requests opens; and what a host lookup on a thread of its own costs next to Asio's
// resolver.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/json_value.h"
#include "base/runtime.h"
#include "control/api_client.h"
#include "control/host_lookup.h"
#include "support/fake_api/fake_api.h"

namespace {

using vantorel::block_on;
using vantorel::control::ApiClient;
using vantorel::control::Url;
using vantorel::testing::FakeApi;
using vantorel::testing::Reply;
namespace json = vantorel::json;

// Measures the request client against an in-process fake API, and two ways of resolving a host
// name. The exchange and burst benchmarks share one fixture, built on first use, so the server and
// client carry over from one benchmark to the next. They wait for a reply before sending the next
// request, which makes the timings those of sequential use. The lookup benchmarks leave the
// fixture alone and drive an io_context of their own on the calling thread.
constexpr const char* kPlainPath = "/web/app-releases/bench";
constexpr const char* kEncryptedPath = "/bench";

// Built anew for each request, so making this JSON is part of the measured time.
json::Value typical_body() {
  return json::Value::object({{"game_code", "dou_dizhu"},
                              {"variant_code", "three_player"},
                              {"client_platform", "windows"},
                              {"client_version", "0.1.18"},
                              {"protocol_version", 3},
                              {"replace_active", false},
                              {"request_id", "0f8fad5b-d9cb-469f-a165-70867728950e"}});
}

json::Value typical_data() {
  return json::Value::object({{"server_instance_generation", 1},
                              {"endpoint", "wss://127.0.0.1:9443/tracker/v1"},
                              {"connect_token", std::string(64, 't')},
                              {"restore_required", false},
                              {"sid", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                              {"server_id", "node-1"}});
}

// The api member is declared before the client, so it is constructed first and destroyed last. The
// client is optional because it can be made only in the constructor body, from the settings of the
// running api.
struct Fixture {
  Fixture() {
    api.handle("POST", kEncryptedPath, [](const auto&) { return Reply::ok(typical_data()); });
    api.handle("POST", kPlainPath, [](const auto&) {
      Reply reply = Reply::ok(typical_data());
      // Must agree with the encrypted flag passed by exchange(): this path is requested with
      // false, the other one with true.
      reply.plain = true;
      return reply;
    });
    client.emplace(*ApiClient::create(api.client_settings()));
  }
  Url url(const char* path, const char* host = "127.0.0.1") const {
    // Works on a copy of the client's origin and replaces the host alone, so the remaining parts,
    // such as the port, still lead to the fake API when the host is "localhost".
    Url base = client->origin();
    base.host = host;
    return vantorel::control::join_path(base, path);
  }
  FakeApi api;
  std::optional<ApiClient> client;
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void exchange(benchmark::State& state, bool encrypted, const char* host = "127.0.0.1") {
  Fixture& f = fixture();
  const Url url = f.url(encrypted ? kEncryptedPath : kPlainPath, host);
  std::size_t n = 0;
  for (auto _ : state) {
    auto result = block_on(f.client->request_data(ApiClient::Verb::post, url, typical_body(),
                                                  std::string("session"), encrypted));
    if (!result) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(result);
    // Empties the server's log after each 1000 requests, so that it doesn't grow with the
    // iteration count. This happens inside the timed loop, spread over those requests.
    if (++n % 1000 == 0) f.api.clear_log();
  }
}

void BM_EncryptedExchange(benchmark::State& state) { exchange(state, true); }
void BM_PlainExchange(benchmark::State& state) { exchange(state, false); }
// The same with "localhost", which is looked up on a thread of its own.
void BM_PlainExchangeByName(benchmark::State& state) { exchange(state, false, "localhost"); }

void BM_HostLookup(benchmark::State& state, const char* host) {
  boost::asio::io_context io;
  vantorel::control::HostLookup lookup(io.get_executor());
  for (auto _ : state) {
    // Reset for each lookup, so an earlier success can't hide a handler that failed or never ran.
    bool ok = false;
    lookup.async_resolve(host, 443, [&](boost::system::error_code ec, auto endpoints) {
      ok = !ec && !endpoints.empty();
    });
    // Once run() has returned for lack of work, the io_context counts as stopped, and another
    // run() would return at once without calling the handler. The restart is what lets the second
    // and later iterations work.
    io.restart();
    io.run();
    if (!ok) state.SkipWithError("lookup failed");
  }
}

void BM_AsioResolver(benchmark::State& state, const char* host) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::resolver resolver(io);
  for (auto _ : state) {
    bool ok = false;
    // Here the port is passed as a service string, while HostLookup takes a number. The rest of
    // the loop mirrors BM_HostLookup, so the two times can be compared.
    resolver.async_resolve(host, "443", [&](boost::system::error_code ec, auto endpoints) {
      ok = !ec && !endpoints.empty();
    });
    io.restart();
    io.run();
    if (!ok) state.SkipWithError("lookup failed");
  }
}

void BM_Burst100SequentialRequests(benchmark::State& state) {
  Fixture& f = fixture();
  const Url url = f.url(kEncryptedPath);
  double connections = 0;
  double bursts = 0;
  for (auto _ : state) {
    // The server's counter runs on across benchmarks, so a burst is measured as a difference.
    const auto before = f.api.connections();
    for (int i = 0; i < 100; ++i) {
      auto result = block_on(f.client->request_data(ApiClient::Verb::post, url, typical_body(),
                                                    std::string("session"), true));
      if (!result) state.SkipWithError("request failed");
    }
    connections += static_cast<double>(f.api.connections() - before);
    bursts += 1;
    f.api.clear_log();
  }
  // An average over the bursts: with 5 iterations that opened 1 connection each, 5 / 5 gives 1,
  // while a new connection per request would give 500 / 5 = 100.
  state.counters["connections_per_burst"] = connections / bursts;
}

BENCHMARK(BM_EncryptedExchange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainExchange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainExchangeByName)->Unit(benchmark::kMicrosecond);
// The second argument names the case in the report and the third is the host. The literal address
// is the baseline that needs no name resolution.
BENCHMARK_CAPTURE(BM_HostLookup, name, "localhost")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostLookup, literal, "127.0.0.1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AsioResolver, name, "localhost")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AsioResolver, literal, "127.0.0.1")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Burst100SequentialRequests)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
