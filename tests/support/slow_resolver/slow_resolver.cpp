/*
 * Defines getaddrinfo itself, so that lookups in the program pass through lookup(), which sends
 * names outside the test domain on to the next definition. A lookup of a held test name counts
 * itself as waiting and sleeps until release(). Tests and lookup threads share one State: its
 * mutex guards the set and both maps, and its condition variable wakes both sides.
 */
#include "support/slow_resolver/slow_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace vantorel::testing::slow_resolver {
namespace {

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string, std::less<>> held;
  std::map<std::string, int, std::less<>> waiting;
  std::map<std::string, int, std::less<>> answered;
};

// Built on first use, so a lookup made during static initialisation finds it ready.
State& state() {
  static State s;
  return s;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// RTLD_NEXT skips this program's own getaddrinfo; calling that by name would lead back into
// lookup().
GetAddrInfo next_getaddrinfo() {
  static const auto next = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return next;
}

// The strict size test leaves out the bare domain: some text must stand before it.
bool in_test_domain(std::string_view name) {
  return name.size() > kDomain.size() && name.ends_with(kDomain);
}

// Call with the mutex held. An unknown name counts as 0 and gets no entry.
int count_of(const std::map<std::string, int, std::less<>>& counts, std::string_view name) {
  const auto found = counts.find(name);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace

void hold(std::string name) {
  std::lock_guard lock(state().mutex);
  state().held.insert(std::move(name));
}

void release(std::string_view name) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (auto found = s.held.find(name); found != s.held.end()) s.held.erase(found);
  }
  // Threads waiting for different names and counts share this variable, so all must wake and check
  // their own condition.
  s.changed.notify_all();
}

int waiting(std::string_view name) {
  std::lock_guard lock(state().mutex);
  return count_of(state().waiting, name);
}

int answered(std::string_view name) {
  std::lock_guard lock(state().mutex);
  return count_of(state().answered, name);
}

bool wait_until_waiting(std::string_view name, int count, std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] { return count_of(s.waiting, name) >= count; });
}

bool wait_until_answered(std::string_view name, int count, std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // The count is never reset, so it includes lookups of this name by earlier tests in the same
  // process.
  return s.changed.wait_for(lock, timeout, [&] { return count_of(s.answered, name) >= count; });
}

// Called in place of the C library's lookup.
int lookup(const char* name, const char* service, const addrinfo* hints, addrinfo** result) {
  if (name == nullptr || !in_test_domain(name)) {
    return next_getaddrinfo()(name, service, hints, result);
  }
  State& s = state();
  const std::string key(name);
  {
    std::unique_lock lock(s.mutex);
    if (s.held.contains(key)) {
      ++s.waiting[key];
      // Wakes wait_until_waiting(); the wait below then gives up the mutex so that the test can
      // see the count.
      s.changed.notify_all();
      s.changed.wait(lock, [&] { return !s.held.contains(key); });
      --s.waiting[key];
    }
  }
  // Runs without the mutex, so a slow lookup holds up no other. The caller's service and hints
  // still shape the result; only the name is replaced.
  const int status = key.starts_with("missing.")
                         ? EAI_NONAME
                         : next_getaddrinfo()("127.0.0.1", service, hints, result);
  {
    std::lock_guard lock(s.mutex);
    ++s.answered[key];
  }
  s.changed.notify_all();
  return status;
}

}  // namespace vantorel::testing::slow_resolver

extern "C" int getaddrinfo(const char* __restrict name, const char* __restrict service,
                           const addrinfo* __restrict hints, addrinfo** __restrict result) {
  return vantorel::testing::slow_resolver::lookup(name, service, hints, result);
}
