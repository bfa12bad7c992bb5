#include "control/host_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/append.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vantorel::control {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

// What the lookups of one execution context share with their threads. The context's service
// closes it when the context shuts down; after that no thread touches the context again, so a
// lookup that outlasts the program's runtime (a quit while a name hangs) finds nothing to post to.
struct Gate {
  std::mutex mutex;
  bool open = true;
  std::vector<std::weak_ptr<HostLookup::Pending>> pending;
};

}  // namespace

// The waiting side of one lookup, shared with its thread. Whoever takes the handler first (the
// thread with the answer, `cancel`, or the context shutting down) completes or drops it; the
// others find it gone. Guarded by the gate's mutex.
struct HostLookup::Pending {
  std::shared_ptr<Gate> gate;
  std::optional<Handler> handler;
  // The lookup's executor, counting as work so that its io_context keeps running meanwhile.
  std::optional<asio::any_io_executor> work;
};

namespace {

class LookupService final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit LookupService(asio::execution_context& context)
      : asio::execution_context::service(context), gate_(std::make_shared<Gate>()) {}

  const std::shared_ptr<Gate>& gate() const { return gate_; }

  void add(const std::shared_ptr<HostLookup::Pending>& pending) {
    std::lock_guard lock(gate_->mutex);
    std::erase_if(gate_->pending, [](const auto& weak) { return weak.expired(); });
    gate_->pending.push_back(pending);
  }

 private:
  // Drops every handler still waiting, as the context drops its own queued handlers.
  void shutdown() override {
    std::vector<HostLookup::Handler> dropped;
    {
      std::lock_guard lock(gate_->mutex);
      gate_->open = false;
      for (const auto& weak : gate_->pending) {
        auto pending = weak.lock();
        if (!pending) continue;
        if (pending->handler) dropped.push_back(std::move(*pending->handler));
        pending->handler.reset();
        pending->work.reset();
      }
      gate_->pending.clear();
    }
    // Destroyed outside the lock: a handler's state may own a HostLookup, which takes it.
    dropped.clear();
  }

  std::shared_ptr<Gate> gate_;
};

std::atomic<int> running_threads{0};

void complete(const std::shared_ptr<HostLookup::Pending>& pending, ErrorCode ec,
              Endpoints endpoints) {
  std::lock_guard lock(pending->gate->mutex);
  if (!pending->handler || !pending->gate->open) return;  // cancelled: the answer goes nowhere
  // Posted under the gate's lock, so the context cannot shut down in between. Through the
  // lookup's executor, then on to the handler's own (its strand).
  asio::post(*pending->work, asio::append(std::move(*pending->handler), ec, std::move(endpoints)));
  pending->handler.reset();
  pending->work.reset();
}

ErrorCode lookup_error(int status, int saved_errno) {
  switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return asio::error::host_not_found;
    case EAI_AGAIN:
      return asio::error::host_not_found_try_again;
    case EAI_FAIL:
      return asio::error::no_recovery;
    case EAI_SERVICE:
      return asio::error::service_not_found;
    case EAI_MEMORY:
      return asio::error::no_memory;
    case EAI_SYSTEM:
      return ErrorCode(saved_errno, boost::system::system_category());
    default:
      return asio::error::invalid_argument;
  }
}

// Runs on the lookup's own thread: may block for as long as the system's resolver takes.
void look_up(const std::string& host, std::uint16_t port, Endpoints& out, ErrorCode& ec) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // The same address selection as Asio's resolver by default, with a numeric service.
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  const int saved_errno = errno;
  if (status != 0) {
    ec = lookup_error(status, saved_errno);
    return;
  }
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    tcp::endpoint endpoint;
    if (entry->ai_addrlen > endpoint.capacity()) continue;
    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
    endpoint.resize(entry->ai_addrlen);
    out.push_back(endpoint);
  }
  ::freeaddrinfo(list);
  if (out.empty()) ec = asio::error::host_not_found;
}

}  // namespace

HostLookup::~HostLookup() { cancel(); }

int HostLookup::threads_running() { return running_threads.load(); }

void HostLookup::cancel() {
  if (!pending_) return;
  complete(pending_, asio::error::operation_aborted, {});
  pending_.reset();
}

void HostLookup::start(Handler handler, std::string host, std::uint16_t port) {
  cancel();
  auto& service =
      asio::use_service<LookupService>(asio::query(executor_, asio::execution::context));
  auto pending = std::make_shared<Pending>();
  pending->gate = service.gate();
  pending->work.emplace(asio::prefer(executor_, asio::execution::outstanding_work.tracked));
  pending->handler.emplace(std::move(handler));
  service.add(pending);
  pending_ = pending;

  ErrorCode literal_error;
  const auto address = asio::ip::make_address(host, literal_error);
  if (!literal_error) {
    complete(pending, {}, Endpoints{tcp::endpoint(address, port)});
    return;
  }

  if (running_threads.fetch_add(1) >= kMaxThreads) {
    running_threads.fetch_sub(1);
    complete(pending, asio::error::try_again, {});
    return;
  }
  try {
    std::thread([pending, host = std::move(host), port] {
      Endpoints endpoints;
      ErrorCode ec;
      look_up(host, port, endpoints, ec);
      complete(pending, ec, std::move(endpoints));
      running_threads.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    running_threads.fetch_sub(1);
    complete(pending, ErrorCode(e.code().value(), boost::system::system_category()), {});
  }
}

}  // namespace vantorel::control
