#pragma once

// A WebSocket server for tests, on 127.0.0.1, plain or TLS. It speaks the framing itself (not
// through a WebSocket library), so a test can see every frame exactly as the client put it on the
// wire (FIN bit, opcode, mask) and can send anything: pings, text frames, frames above any limit,
// Close frames, or drop the TCP connection without a word.
//
// Each accepted connection runs the handler on a thread of its own with blocking reads that wait
// at most a given time. The server's destructor ends every connection and joins the threads.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel::fake_node {

enum Opcode : std::uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

struct Frame {
  bool fin = true;
  std::uint8_t opcode = kBinary;
  bool masked = false;
  std::vector<std::uint8_t> payload;
  std::chrono::steady_clock::time_point arrived{};
};

struct UpgradeRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent

  // The value of a header, by case-insensitive name.
  std::optional<std::string> header(std::string_view name) const;
};

class NodeSocket {
 public:
  enum class ReadStatus { frame, timeout, closed };

  virtual ~NodeSocket() = default;
  virtual const UpgradeRequest& request() const = 0;

  // Reads one frame, waiting at most `timeout`.
  virtual ReadStatus read_frame(Frame& out, std::chrono::milliseconds timeout) = 0;
  virtual bool send_frame(std::uint8_t opcode, std::span<const std::uint8_t> payload,
                          bool fin = true) = 0;
  // Sends only a frame header announcing `length` payload bytes, then `length` bytes of zeros, in
  // chunks (for frames above the client's limit without holding them in memory twice).
  virtual bool send_large_binary(std::uint64_t length) = 0;
  // Drops the TCP connection at once, with a reset and no Close frame.
  virtual void abort() = 0;
  virtual bool is_open() const = 0;

  bool send_binary(std::span<const std::uint8_t> payload) { return send_frame(kBinary, payload); }
  bool send_text(std::string_view text) {
    return send_frame(kText, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  bool send_ping() { return send_frame(kPing, {}); }
  bool send_close(std::uint16_t code = 1000) {
    const std::uint8_t body[2] = {static_cast<std::uint8_t>(code >> 8),
                                  static_cast<std::uint8_t>(code & 0xFF)};
    return send_frame(kClose, body);
  }
};

struct TlsIdentity {
  std::string certificate_pem;  // the server's certificate chain
  std::string private_key_pem;
};

class WsServer {
 public:
  using Handler = std::function<void(NodeSocket&)>;

  // Listens on 127.0.0.1 at an ephemeral port; with `tls`, speaks TLS with that identity.
  explicit WsServer(Handler handler, std::optional<TlsIdentity> tls = std::nullopt);
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  std::uint16_t port() const;
  bool tls() const;
  // Number of TCP connections accepted so far (also those whose upgrade failed).
  int accepted() const;

  // Stops accepting and ends every open connection; called by the destructor.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A test certificate authority and a server identity it signed for "localhost" and 127.0.0.1.
struct TestPki {
  std::string ca_certificate_pem;
  TlsIdentity server;
  // A second identity signed by the same authority for "other.invalid" only (host mismatch).
  TlsIdentity wrong_host;
};
const TestPki& test_pki();

}  // namespace vantorel::fake_node
