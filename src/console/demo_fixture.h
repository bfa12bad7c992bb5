#pragma once

// The built-in data of the demonstration: a Dou Dizhu hand in progress, its AI advice and a
// placeholder account. Nothing here talks to a service.

#include "control/account_records.h"
#include "tracking/server_messages.h"
#include "tracking/session_event.h"

namespace vantorel::console {

// An 11-digit mobile-number placeholder and a 5-digit user id placeholder.
control::AccountRecord demo_account_fixture();
// Round 3; the landlord is the seat before ours; 17 cards in our hand.
tracking::GameSnapshot demo_snapshot_fixture();
// QQQ4 at 62.4 %, A at 57.1 %, a pass at 49.8 %.
tracking::AiAdviceState demo_advice_fixture();

}  // namespace vantorel::console
