#pragma once

// The standalone fake's commands, one per line on standard input, each answered by one line on
// standard output: "ok" (with a count where one is given) or "error <text>".
//
//   drop [server_id]             cut every live node connection (of one node) without a word
//   drain [server_id]            send ServerDrain with the checkpoint, then close
//   refuse <count> [code] [action]  the next connections get Hello, then ErrorResponse
//                                (default code 5, overloaded, action 1, reconnect), then the end
//   ack <json>                   how sequenced messages are answered from now on (see AckConfig;
//                                "once": true for the next one only)
//   snapshot <json>              the game state of the next checkpoints (see SnapshotConfig)
//   advice <json|null>           the advice of the next decisions, sent at once for a live one
//   offer <json>                 the release channel's offer and installer (see ReleaseConfig)
//   captcha <json>               the next challenges' tile and gap (see CaptchaConfig)
//   reply <json>                 one more scripted account API reply (see ScriptedReply)
//   mark <text>                  a "mark" line in the log, to find a scenario's steps by
//   stop                         end the fake (so does the end of standard input)

#include <string>
#include <string_view>

#include "support/fake_api/fake_api.h"
#include "support/fake_services/account_service.h"
#include "support/fake_services/event_log.h"
#include "support/fake_services/node_service.h"

namespace vantorel::fake_services {

struct ControlTargets {
  testing::FakeApi& api;
  AccountService& account;
  NodeService& nodes;
  EventLog& log;
};

struct ControlAnswer {
  std::string line;
  bool stop = false;
};

ControlAnswer run_command(std::string_view line, ControlTargets& targets);

}  // namespace vantorel::fake_services
