/*
 * Runs HostLookup against a resolver that holds chosen names until the test releases them, so a
 * lookup can be caught in the middle. Each test owns its io_context and turns it by hand, which
 * means handlers run only on the test's thread while the lookup threads come and go beside it. The
 * tests follow a lookup through its possible ends: an answer, a cancel, a refusal at the thread
 * limit, and the loss of its context.
 */
#include "control/host_lookup.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "support/slow_resolver/slow_resolver.h"

namespace vantorel::control {
namespace {

namespace asio = boost::asio;
namespace slow_resolver = testing::slow_resolver;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Upper bound for every wait, so that a lookup that hangs fails an assertion instead of blocking
// the test run.
constexpr auto kPatience = 10s;

struct Answer {
  boost::system::error_code ec;
  Endpoints endpoints;
};

// Runs `io` until `done` holds or the patience runs out.
bool run_until(asio::io_context& io, const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  // An io_context that has run out of work stays stopped, and would run nothing more without this.
  io.restart();
  while (!done() && std::chrono::steady_clock::now() < give_up) io.run_one_for(50ms);
  return done();
}

// Waits until no lookup thread runs any more, so that what a late answer does has been done.
bool threads_end() {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  // Lookup threads are detached and can't be joined, so the count is polled. A thread lowers it as
  // its last step, after handing over or dropping its answer.
  while (HostLookup::threads_running() > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  return HostLookup::threads_running() == 0;
}

// The handler keeps `this`, so a Lookup must stay alive and at the same address until its answer
// has arrived.
struct Lookup {
  explicit Lookup(asio::io_context& io) : lookup(io.get_executor()) {}
  void start(std::string host, std::uint16_t port = 8443) {
    lookup.async_resolve(std::move(host), port,
                         [this](boost::system::error_code ec, Endpoints endpoints) {
                           // Counted apart from `answer`, because a second call would overwrite
                           // the first unnoticed.
                           ++calls;
                           answer = Answer{ec, std::move(endpoints)};
                         });
  }
  HostLookup lookup;
  std::optional<Answer> answer;
  int calls = 0;
};

TEST(HostLookup, AnswersAddressLiteralsAndNames) {
  const auto v4 = tcp::endpoint(asio::ip::make_address("127.0.0.1"), 8443);
  const auto v6 = tcp::endpoint(asio::ip::make_address("::1"), 8443);
  struct Case {
    const char* host;
    boost::system::error_code ec;
    Endpoints endpoints;
  };
  const Case cases[] = {
      {"127.0.0.1", {}, {v4}},
      {"::1", {}, {v6}},
      {"api.vantorel.test", {}, {v4}},
      {"missing.vantorel.test", asio::error::host_not_found, {}},
  };
  asio::io_context io;
  for (const auto& c : cases) {
    Lookup lookup(io);
    lookup.start(c.host);
    // Holds for literals too: they need no thread, but their answer is still posted and waits for
    // `io` to run.
    EXPECT_EQ(lookup.calls, 0) << c.host << ": answered inside the call";
    ASSERT_TRUE(run_until(io, [&] { return lookup.answer.has_value(); })) << c.host;
    EXPECT_EQ(lookup.answer->ec, c.ec) << c.host;
    EXPECT_EQ(lookup.answer->endpoints, c.endpoints) << c.host;
  }
}

TEST(HostLookup, CancelAnswersAtOnceAndTheLateAnswerGoesNowhere) {
  asio::io_context io;
  slow_resolver::Hold stuck("cancelled.vantorel.test");
  Lookup lookup(io);
  lookup.start(stuck.name());
  // Makes sure the thread is already inside the resolver, so the cancel meets a lookup under way.
  ASSERT_TRUE(slow_resolver::wait_until_waiting(stuck.name(), 1, kPatience));
  lookup.lookup.cancel();
  ASSERT_TRUE(run_until(io, [&] { return lookup.answer.has_value(); }));
  EXPECT_EQ(lookup.answer->ec, asio::error::operation_aborted);

  slow_resolver::release(stuck.name());
  ASSERT_TRUE(slow_resolver::wait_until_answered(stuck.name(), 1, kPatience));
  // Gives a handler posted by the late answer the chance to run, which `calls` would then show as
  // 2.
  io.restart();
  io.poll();
  // No work is left behind for the io_context either: run returns at once.
  io.restart();
  io.run();
  EXPECT_EQ(lookup.calls, 1);
}

TEST(HostLookup, ThreadsAreCappedWhileLiteralsStillAnswer) {
  asio::io_context io;
  slow_resolver::Hold stuck("crowd.vantorel.test");
  std::vector<std::unique_ptr<Lookup>> crowd;
  for (int i = 0; i < HostLookup::kMaxThreads; ++i) {
    // Allocated one by one, since the vector moves its elements when it grows and the handlers
    // point at their Lookup.
    crowd.push_back(std::make_unique<Lookup>(io));
    crowd.back()->start(stuck.name());
  }
  // All 64 threads are now held, so the next name finds the count at its limit and gets
  // `try_again`. The literal is answered before the count is looked at.
  ASSERT_TRUE(slow_resolver::wait_until_waiting(stuck.name(), HostLookup::kMaxThreads, kPatience));

  Lookup one_more(io);
  one_more.start("api.vantorel.test");
  Lookup literal(io);
  literal.start("127.0.0.1");
  ASSERT_TRUE(run_until(io, [&] { return one_more.answer && literal.answer; }));
  EXPECT_EQ(one_more.answer->ec, asio::error::try_again);
  EXPECT_FALSE(literal.answer->ec);

  slow_resolver::release(stuck.name());
  ASSERT_TRUE(run_until(io, [&] {
    for (const auto& lookup : crowd) {
      if (!lookup->answer) return false;
    }
    return true;
  }));
  for (const auto& lookup : crowd) EXPECT_FALSE(lookup->answer->ec);
}

// A program that quits while a name hangs: the context goes first, the answer comes later.
TEST(HostLookup, ALookupOutlivingItsContextTouchesNothing) {
  slow_resolver::Hold stuck("outlived.vantorel.test");
  auto io = std::make_unique<asio::io_context>();
  // Both flags are shared because they are read after the context and the coroutine are gone.
  auto resumed = std::make_shared<bool>(false);
  auto frame_gone = std::make_shared<bool>(false);
  struct Flag {
    std::shared_ptr<bool> set;
    ~Flag() { *set = true; }
  };
  asio::co_spawn(
      *io,
      [](std::shared_ptr<bool> resumed, std::shared_ptr<bool> frame_gone) -> asio::awaitable<void> {
        // Declared before `lookup` and so destroyed after it: the flag is set only once
        // HostLookup's destructor has finished.
        Flag on_exit{std::move(frame_gone)};
        HostLookup lookup(co_await asio::this_coro::executor);
        co_await lookup.async_resolve("outlived.vantorel.test", 443, asio::use_awaitable);
        *resumed = true;
      }(resumed, frame_gone),
      asio::detached);
  io->run_one_for(kPatience);  // starts the coroutine, which then waits for the lookup
  ASSERT_TRUE(slow_resolver::wait_until_waiting(stuck.name(), 1, kPatience));
  // Destroying the context closes the gate and drops the handler, which destroys the coroutine's
  // frame while the lookup thread is still blocked.
  io.reset();
  // The waiting coroutine was dropped with the context, as its own handlers are.
  EXPECT_TRUE(*frame_gone);
  slow_resolver::release(stuck.name());
  ASSERT_TRUE(slow_resolver::wait_until_answered(stuck.name(), 1, kPatience));
  // Only after the thread has ended is it certain that the late answer didn't resume the
  // coroutine.
  ASSERT_TRUE(threads_end());
  EXPECT_FALSE(*resumed);
}

}  // namespace
}  // namespace vantorel::control
