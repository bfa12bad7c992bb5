#pragma once

// When release checks happen on their own: a first check shortly after start, then one every six
// hours, and a check that must run when the tracking service refuses a round for the build being
// too old.

#include <chrono>
#include <cstdint>
#include <functional>

#include "ui/app.h"
#include "ui/task.h"

namespace vantorel::update {

inline constexpr std::chrono::seconds kFirstReleaseCheck{5};
inline constexpr std::chrono::seconds kReleaseCheckEvery{21'600};
// The API code with which the tracking service ends a round of a build it no longer serves.
inline constexpr std::int64_t kOutdatedBuildCode = 10006;

// The timer runs only with an API client, outside demonstration mode and for a build number of 1
// or more.
bool release_timer_wanted(bool has_api, bool demo, std::int64_t build_number);

// Whether the end of a round with this API code forces a release check.
inline bool forces_release_check(std::int64_t end_code) { return end_code == kOutdatedBuildCode; }

// Waits kFirstReleaseCheck, then calls `tick` (a check without force) and waits
// kReleaseCheckEvery after each call, until `tick` answers false (its owner is gone).
ui::Task run_release_timer(ui::App& app, std::function<bool()> tick);

}  // namespace vantorel::update
