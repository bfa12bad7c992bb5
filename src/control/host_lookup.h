#pragma once

// Host-name lookups that a deadline can walk away from.
//
// Asio's resolver runs every lookup of an io_context on one background thread, and cancelling it
// does not stop a getaddrinfo under way. One name whose lookup takes seconds would then outlast
// every deadline and hold up every lookup queued behind it. Here each lookup of a name runs
// getaddrinfo on a thread of its own: `cancel` completes the waiting operation at once, and the
// answer is dropped whenever the thread gets it. A lookup still waiting when its io_context shuts
// down is dropped with the context's own handlers. Address literals are answered without a
// thread.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::control {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

class HostLookup {
 public:
  using Signature = void(boost::system::error_code, Endpoints);
  using Handler = boost::asio::any_completion_handler<Signature>;

  // Lookup threads that may run at once in the process; beyond them a lookup fails at once
  // rather than pile up threads behind a resolver that answers nobody.
  static constexpr int kMaxThreads = 64;

  // Answers are handed over through `executor`, then to the handler's own executor.
  explicit HostLookup(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}
  // Cancels a lookup under way.
  ~HostLookup();
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // The TCP endpoints of `host` (a name or an address literal, IPv6 without brackets) at `port`,
  // in the order getaddrinfo gives them. The handler runs on its associated executor, never inside
  // this call. One lookup at a time per object.
  template <class Token>
  auto async_resolve(std::string host, std::uint16_t port, Token&& token) {
    return boost::asio::async_initiate<Token, Signature>(
        [this](auto handler, std::string name, std::uint16_t number) {
          start(Handler(std::move(handler)), std::move(name), number);
        },
        token, std::move(host), port);
  }

  // Lookup threads running now in the process (each until its answer has been handed over or
  // dropped).
  static int threads_running();

  // Completes a lookup under way with `operation_aborted`; its answer, when it comes, is dropped.
  // Call it where the lookup was started (the same strand).
  void cancel();

  struct Pending;

 private:
  void start(Handler handler, std::string host, std::uint16_t port);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<Pending> pending_;
};

}  // namespace vantorel::control
