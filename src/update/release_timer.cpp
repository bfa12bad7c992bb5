#include "update/release_timer.h"

namespace vantorel::update {

bool release_timer_wanted(bool has_api, bool demo, std::int64_t build_number) {
  return has_api && !demo && build_number >= 1;
}

ui::Task run_release_timer(ui::App& app, std::function<bool()> tick) {
  co_await app.timer(kFirstReleaseCheck);
  for (;;) {
    // The next wait starts as soon as the check has been started, not when it ends.
    if (!tick()) co_return;
    co_await app.timer(kReleaseCheckEvery);
  }
}

}  // namespace vantorel::update
