#pragma once

// Control of the test resolver (tests/support/slow_resolver), which stands in for getaddrinfo in
// the program that links it. Names ending in ".vantorel.test" resolve to 127.0.0.1 (those
// beginning with "missing." to nothing); a held name
// answers only once it is released, so a test can stall a lookup for as long as it needs without
// any clock. Other names are looked up by the C library as usual.

#include <chrono>
#include <string>
#include <string_view>

namespace vantorel::testing::slow_resolver {

// The test domain: every name ending in it resolves to 127.0.0.1, except names beginning with
// "missing.", which are not found (EAI_NONAME).
inline constexpr std::string_view kDomain = ".vantorel.test";

// Lookups of `name` wait from now on until `release(name)`.
void hold(std::string name);
// Lets every waiting lookup of `name` answer, and later ones answer at once.
void release(std::string_view name);
// Lookups of `name` that are waiting now.
int waiting(std::string_view name);
// Lookups of `name` that have returned to their caller so far.
int answered(std::string_view name);
// Waits until `count` lookups of `name` wait at once; false after `timeout`.
bool wait_until_waiting(std::string_view name, int count, std::chrono::milliseconds timeout);
// Waits until `count` lookups of `name` have returned; false after `timeout`.
bool wait_until_answered(std::string_view name, int count, std::chrono::milliseconds timeout);

// Holds a name for the lifetime of the object and releases it at the end, so that no lookup thread
// is left waiting after a test.
class Hold {
 public:
  explicit Hold(std::string name) : name_(std::move(name)) { hold(name_); }
  ~Hold() { release(name_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace vantorel::testing::slow_resolver
