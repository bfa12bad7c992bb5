// The demonstration: the panel and, with AI advice switched on, the AI strip, filled with
// built-in data of a hand in progress; no round, no service, no login.

#include "console/console.h"
#include "console/console_texts.h"
#include "console/demo_fixture.h"

namespace vantorel::console {

void Console::load_demo(ui::Context<Console>& cx) {
  // The selection is replaced but not saved here.
  prefs.selection = protocol::Selection::for_game(texts::kDemoGame);
  rules = prefs.selection.runtime_profile();
  account = demo_account_fixture();
  snapshot = demo_snapshot_fixture();
  status = texts::kDemoStatus;
  open_panel(cx);
  if (prefs.ai_enabled) {
    ai_this_round = true;
    ai_available = 1;
    ai_advice = demo_advice_fixture();
    open_ai_strip(cx);
  }
  cx.notify();
}

}  // namespace vantorel::console
