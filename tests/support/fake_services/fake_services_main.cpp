// vantorel_fake_services: the fake account API and a cluster of fake tracking nodes in one process,
// for scenarios that drive the real program end to end.
//
//   vantorel_fake_services --ports-file <file> --log <file> [--config <file.json>]
//                          [--nodes <n>] [--https] [--payload-key <hex|base64>]
//                          [--payload-iv <hex|base64>]
//
// Once everything listens it writes the ports file (JSON, written whole: "pid", "api_port",
// "api_origin", "nodes" [{"server_id", "port", "endpoint"}], "ca_file" (null without --https),
// "log"), logs every exchange and node event to the log file (JSON lines, see event_log.h), and
// obeys the commands of control_channel.h on standard input until "stop" or the end of input.
// Flags take precedence over the configuration file. Exit status 2: bad arguments or
// configuration; 1: a failure to start.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "support/fake_api/fake_api.h"
#include "support/fake_api/test_certificates.h"
#include "support/fake_node/fake_node.h"
#include "support/fake_services/account_service.h"
#include "support/fake_services/control_channel.h"
#include "support/fake_services/event_log.h"
#include "support/fake_services/grant_source.h"
#include "support/fake_services/node_messages.h"
#include "support/fake_services/node_service.h"
#include "support/fake_services/request_log.h"
#include "support/fake_services/service_config.h"

namespace {

using namespace vantorel;
using namespace vantorel::fake_services;

// The optional members keep "not given" apart from a given value, so run replaces a configured
// setting only when its flag was there.
struct Arguments {
  std::string ports_file;
  std::string log_file;
  std::optional<std::string> config_file;
  std::optional<std::uint32_t> nodes;
  bool https = false;
  std::optional<std::string> payload_key;
  std::optional<std::string> payload_iv;
};

// Exits with status 2 and never returns, so callers need no code for the failed case after it.
[[noreturn]] void usage(const std::string& what) {
  std::fprintf(stderr,
               "vantorel_fake_services: %s\n"
               "usage: vantorel_fake_services --ports-file <file> --log <file> [--config <json>] "
               "[--nodes <n>] [--https] [--payload-key <k>] [--payload-iv <iv>]\n",
               what.c_str());
  std::exit(2);
}

Arguments parse_arguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances `i` past the value it returns, so the loop's own ++i then lands on the next flag.
    // Call it once for each flag that takes a value.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--ports-file") {
      a.ports_file = value();
    } else if (arg == "--log") {
      a.log_file = value();
    } else if (arg == "--config") {
      a.config_file = value();
    } else if (arg == "--nodes") {
      const std::string text = value();
      // stoul throws for text that does not start with a number and for one out of range; both end
      // in the usage message.
      try {
        a.nodes = static_cast<std::uint32_t>(std::stoul(text));
      } catch (const std::exception&) {
        usage("--nodes takes a number, not " + text);
      }
    } else if (arg == "--https") {
      a.https = true;
    } else if (arg == "--payload-key") {
      a.payload_key = value();
    } else if (arg == "--payload-iv") {
      a.payload_iv = value();
    } else {
      usage("unknown argument " + arg);
    }
  }
  if (a.ports_file.empty() || a.log_file.empty()) usage("--ports-file and --log are required");
  return a;
}

// Written to a temporary name and renamed, so a reader never sees a partial file.
bool write_whole_file(const std::string& path, const std::string& text) {
  // The temporary file sits beside the target, so the rename stays within one file system and
  // replaces the target in a single step.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream in a failed state, so this one check covers those
    // as well as the flush. The block closes the file before it is renamed.
    if (!out.flush()) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How serve ended. run turns bad_configuration into exit status 2, failed into 1 and the other two
// into 0, where they differ only in the logged reason.
enum class Outcome { stop, end_of_input, bad_configuration, failed };

Outcome serve(const ServiceConfig& config, const Arguments& args, const control::PayloadKeys& keys,
              const std::shared_ptr<testing::TestCertificateAuthority>& ca,
              const std::optional<fake_node::TlsIdentity>& node_identity, EventLog& events);

// Settles the whole configuration first, then opens the log and makes certificates, and only then
// starts the services. Failures of the first kind return 2, those of the second return 1.
int run(const Arguments& args) {
  ServiceConfig config;
  if (args.config_file) {
    auto loaded = load_service_config(*args.config_file);
    if (!loaded) {
      std::fprintf(stderr, "vantorel_fake_services: %s\n", loaded.error().full_text().c_str());
      return 2;
    }
    config = std::move(*loaded);
  }
  // Applied after the file is loaded, which gives flags their precedence, and before the range
  // check, which therefore covers --nodes as well.
  if (args.nodes) config.nodes.count = *args.nodes;
  if (args.https) config.https = true;
  if (args.payload_key) config.payload_key = args.payload_key;
  if (args.payload_iv) config.payload_iv = args.payload_iv;
  if (config.nodes.count < 1 || config.nodes.count > 16) {
    std::fprintf(stderr, "vantorel_fake_services: nodes must be 1 to 16\n");
    return 2;
  }
  // A trial build whose result is dropped: it finds bad advice now instead of at a node's first
  // decision.
  if (!config.nodes.advice.is_null()) {
    if (auto built = build_advice(config.nodes.advice, 1, 1, std::string(32, '\0')); !built) {
      std::fprintf(stderr, "vantorel_fake_services: advice: %s\n",
                   built.error().full_text().c_str());
      return 2;
    }
  }

  control::PayloadKeys keys = testing::test_payload_keys();
  // Either setting is enough to leave the test keys behind. The pair is then parsed from the
  // configuration alone, so a test value never fills in for the one left out.
  if (config.payload_key || config.payload_iv) {
    auto parsed = control::PayloadKeys::from_text(config.payload_key.value_or(""),
                                                  config.payload_iv.value_or(""), "payload_key",
                                                  "payload_iv");
    if (!parsed) {
      std::fprintf(stderr, "vantorel_fake_services: %s\n", parsed.error().full_text().c_str());
      return 2;
    }
    keys = *parsed;
  }

  // Opening empties an existing log, so it waits until the checks above have passed; a start they
  // refuse leaves the earlier log as it was.
  auto log = EventLog::open(args.log_file);
  if (!log) {
    std::fprintf(stderr, "vantorel_fake_services: %s\n", log.error().full_text().c_str());
    return 1;
  }
  EventLog& events = **log;

  // Both stay empty without https, and serve passes them on like that, so one code path starts the
  // plain and the TLS services.
  std::shared_ptr<testing::TestCertificateAuthority> ca;
  std::optional<fake_node::TlsIdentity> node_identity;
  if (config.https) {
    auto made = testing::TestCertificateAuthority::create();
    if (!made) {
      std::fprintf(stderr, "vantorel_fake_services: %s\n", made.error().full_text().c_str());
      return 1;
    }
    ca = *made;
    // One certificate carries both names for this machine and is shared by all the nodes, so a
    // client may use either in a node's address.
    auto issued = ca->issue({"localhost", "127.0.0.1"});
    if (!issued) {
      std::fprintf(stderr, "vantorel_fake_services: %s\n", issued.error().full_text().c_str());
      return 1;
    }
    node_identity =
        fake_node::TlsIdentity{read_file(issued->certificate_file), read_file(issued->key_file)};
  }

  const Outcome outcome = serve(config, args, keys, ca, node_identity, events);
  if (outcome == Outcome::bad_configuration) return 2;
  if (outcome == Outcome::failed) return 1;
  events.write(
      "services", "stopped",
      json::Value::object({{"reason", outcome == Outcome::stop ? "stop" : "end of input"}}));
  return 0;
}

// Runs the services until "stop" or the end of standard input; everything they log is written
// before this returns.
Outcome serve(const ServiceConfig& config, const Arguments& args, const control::PayloadKeys& keys,
              const std::shared_ptr<testing::TestCertificateAuthority>& ca,
              const std::optional<fake_node::TlsIdentity>& node_identity, EventLog& events) {
  // Order matters: locals are destroyed in reverse, so the cluster and the API go first, while the
  // account, the nodes and the log that their callbacks refer to still exist.
  AccountService account(config);
  NodeService nodes(config.nodes, events);
  testing::FakeApi::Options options{.ca = ca, .keys = keys};
  options.on_reply = [&events](const testing::LoggedRequest& request, const testing::Reply& reply) {
    events.write("api", endpoint_event(request.method, request.path),
                 describe_exchange(request, reply, AccountService::take_note()));
  };
  testing::FakeApi api(std::move(options));
  if (auto installed = account.install(api); !installed) {
    std::fprintf(stderr, "vantorel_fake_services: %s\n", installed.error().full_text().c_str());
    return Outcome::bad_configuration;
  }
  for (const auto& reply : config.replies) AccountService::script(api, reply);
  const bool ai_allowed = config.nodes.ai_advice_enabled;
  api.tracker().set_grant_source(
      [ai_allowed](const json::Value& body) { return grant_for_request(body, ai_allowed); });

  fake_node::NodeCluster cluster(api.tracker());
  cluster.set_observer([&nodes](const fake_node::LogEntry& entry) { nodes.observe(entry); });
  json::Value listed = json::Value::array();
  for (std::uint32_t i = 1; i <= config.nodes.count; ++i) {
    auto& node = cluster.add_node("node-" + std::to_string(i), 1, node_identity);
    node.set_default_script([&nodes](fake_node::NodeConnection& c) { nodes.run_connection(c); });
    listed.push_back(json::Value::object(
        {{"server_id", node.server_id()}, {"port", node.port()}, {"endpoint", node.endpoint()}}));
  }

  // Stays a JSON null when there is no authority.
  json::Value ca_file;
  if (ca) ca_file = ca->certificate_file();
  json::Value ports = json::Value::object({
      {"pid", static_cast<std::int64_t>(::getpid())},
      {"api_port", api.port()},
      {"api_origin", api.origin()},
      {"nodes", listed},
      {"ca_file", ca_file},
      {"log", args.log_file},
  });
  // Logged before the ports file is written, so whoever finds that file can already find this line
  // in the log.
  events.write("services", "started", ports);
  // The file's appearance is the sign that the fake is ready, so it comes after every node has
  // been added and its port is known.
  if (!write_whole_file(args.ports_file, json::write_pretty(ports) + "\n")) {
    std::fprintf(stderr, "vantorel_fake_services: cannot write %s\n", args.ports_file.c_str());
    return Outcome::failed;
  }

  ControlTargets targets{api, account, nodes, events};
  std::string line;
  bool stopped = false;
  // `stopped` is tested first, so after "stop" the loop ends without waiting for another line.
  while (!stopped && std::getline(std::cin, line)) {
    // A blank line gets no answer at all, so a sender must not wait for one.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const ControlAnswer answer = run_command(line, targets);
    // endl flushes; on a pipe the answer would otherwise stay in the buffer while the sender waits
    // for it.
    std::cout << answer.line << std::endl;
    stopped = answer.stop;
  }
  return stopped ? Outcome::stop : Outcome::end_of_input;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that goes away mid-write must not end the fake, nor a reader of standard output.
  ::signal(SIGPIPE, SIG_IGN);
  return run(parse_arguments(argc, argv));
}
