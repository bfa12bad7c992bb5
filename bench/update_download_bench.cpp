// A 50 MB installer downloaded from loopback and proved (streamed to a partial file, hashed as it
// arrives, flushed, renamed) by the updater, against `curl -o` of the same file followed by
// `sha256sum` of it. The server runs in a child process started before any thread, so neither
// side's CPU time includes it; both write to the same folder (a memory file system when there is
// one, so that the disk does not decide the race). Counters per iteration: cpu_s (this process for
// the updater, the two child programs for curl and sha256sum) and bytes per second of wall time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "base/sha256.h"
#include "support/fake_api/fake_api.h"
#include "update/installer_download.h"
#include "update/updates_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantorel::testing::FakeApi;
using vantorel::testing::Reply;
using vantorel::update::UpdateOffer;

constexpr std::size_t kInstallerBytes = 50 * 1024 * 1024;

std::string installer_bytes() {
  std::string bytes(kInstallerBytes, '\0');
  std::uint32_t x = 0x12345678;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

struct Server {
  pid_t pid = 0;
  std::uint16_t port = 0;
  int keep_alive = -1;  // the child ends when this closes
};

Server g_server;
std::string g_digest;
fs::path g_folder;

// Forked before the benchmark library or the runtime start a thread.
Server start_server() {
  int port_pipe[2];
  int life_pipe[2];
  if (::pipe(port_pipe) != 0 || ::pipe(life_pipe) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(port_pipe[0]);
    ::close(life_pipe[1]);
    {
      const std::string body = installer_bytes();
      FakeApi api;
      api.handle("GET", std::string(vantorel::update::kDownloadPath),
                 [&body](const auto&) { return Reply::raw(200, body); });
      const std::uint16_t port = api.port();
      if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(3);
      char ignored;
      while (::read(life_pipe[0], &ignored, 1) > 0) {
      }
    }
    ::_exit(0);
  }
  ::close(port_pipe[1]);
  ::close(life_pipe[0]);
  Server server{pid, 0, life_pipe[1]};
  if (::read(port_pipe[0], &server.port, sizeof server.port) != sizeof server.port) std::abort();
  ::close(port_pipe[0]);
  return server;
}

double self_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string origin() { return "http://127.0.0.1:" + std::to_string(g_server.port) + "/"; }

void BM_UpdaterDownloadAndProof(benchmark::State& state) {
  auto client = vantorel::control::ApiClient::create(
      vantorel::control::ApiSettings{.origin = origin(),
                                     .keys = vantorel::testing::test_payload_keys(),
                                     .credential_service = "app.vantorel.bench",
                                     .http = {},
                                     .credentials = nullptr});
  if (!client) {
    state.SkipWithError(client.error().full_text().c_str());
    return;
  }
  const UpdateOffer offer{19,       "0.1.19",        "",
                          g_digest, kInstallerBytes, std::string(vantorel::update::kDownloadPath)};
  const fs::path folder = g_folder / "updates";
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
    const double before = self_cpu_seconds();
    auto queue = vantorel::unbounded_queue<std::uint64_t>();
    auto result = vantorel::block_on(vantorel::update::download_installer(
        *client, offer, std::move(queue.sender), {folder, {}, nullptr}));
    cpu += self_cpu_seconds() - before;
    if (!result) {
      state.SkipWithError(result.error().full_text().c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
  state.counters["cpu_s"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}

// Runs a program with exactly these arguments, its output dropped, and waits for it.
bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CurlThenSha256sum(benchmark::State& state) {
  const fs::path file = g_folder / "curl-installer.exe";
  const std::string url = origin() + std::string(vantorel::update::kDownloadPath).substr(1);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
    const double before = children_cpu_seconds();
    const bool fetched = run({"curl", "-s", "-f", "-o", file.string(), url});
    const bool hashed = fetched && run({"sha256sum", file.string()});
    cpu += children_cpu_seconds() - before;
    if (!hashed) {
      state.SkipWithError("curl or sha256sum failed (is curl installed?)");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
  state.counters["cpu_s"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_UpdaterDownloadAndProof)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  g_server = start_server();
  g_digest = vantorel::sha256_hex(installer_bytes());
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  g_folder = base / ("vantorel-update-bench-" + std::to_string(::getpid()));
  fs::create_directories(g_folder);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  fs::remove_all(g_folder);
  ::close(g_server.keep_alive);
  int status = 0;
  ::waitpid(g_server.pid, &status, 0);
  return 0;
}
