/*
 * Runs a blocking WebSocket server on the loopback address for tests, plain or over TLS, and
 * builds the throwaway certificates that TLS needs. An acceptor thread takes connections and gives
 * each its own thread, which performs the TLS handshake and HTTP upgrade, passes the socket to the
 * handler, then drops it. The socket layer deals in single frames: fragments, pings and close
 * frames reach the handler as they came, with no automatic answer. Stopping ends the acceptor
 * first, then wakes and joins the connection threads, so a handler has to return once its reads
 * report closed.
 */
#include "support/fake_node/ws_server.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <list>
#include <stdexcept>

namespace vantorel::fake_node {

namespace {

using Clock = std::chrono::steady_clock;

// Compares ASCII text without regard to case, as HTTP header names require. The size check comes
// first because the comparison reads b for the full length of a, and the unsigned char casts keep
// negative char values out of tolower, where they would be undefined.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// Proves to the client that the upgrade was understood: the key as sent, still in base64, is
// joined to the WebSocket standard's fixed suffix, hashed and encoded. A 20-byte digest becomes 28
// characters, so the 64-byte buffer also has room for the terminator EVP_EncodeBlock writes but
// leaves out of its count.
std::string websocket_accept(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  unsigned char out[64];
  const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

// Owns both the descriptor and the SSL object and releases them only on destruction. Until then
// the descriptor number stays reserved, so interrupt() from the stopping thread can't hit a
// descriptor that has been reused for something else.
class Connection final : public NodeSocket {
 public:
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Connection() override {
    // SSL_set_fd leaves closing the descriptor to its owner, which is why it is closed separately
    // after the SSL object is freed.
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }

  const UpgradeRequest& request() const override { return request_; }

  // Performs the TLS handshake (if any) and the WebSocket upgrade. False: drop the connection.
  bool open() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    if (ssl_) {
      SSL_set_fd(ssl_, fd_);
      if (SSL_accept(ssl_) != 1) {
        open_ = false;
        return false;
      }
    }
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      std::uint8_t c;
      // Reading one byte at a time stops exactly after the blank line, so frame bytes sent right
      // behind the request stay unread for read_frame. The head is capped at 64 KiB, and the
      // deadline covers the whole head, not each byte.
      if (!read_exact(&c, 1, deadline) || head.size() > 65536) return false;
      head.push_back(static_cast<char>(c));
    }
    // Request line and headers.
    std::size_t pos = head.find("\r\n");
    const std::string line = head.substr(0, pos);
    const auto sp1 = line.find(' ');
    // For "GET /tracker/v1 HTTP/1.1" the spaces are at 3 and 15, which gives a target of 15 - 3 -
    // 1 = 11 characters. With no space at all, sp1 + 1 wraps to 0 and the check below rejects the
    // line.
    const auto sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    request_.method = line.substr(0, sp1);
    request_.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    pos += 2;
    while (pos < head.size()) {
      const auto end = head.find("\r\n", pos);
      // An empty line, where the next line break is at pos itself, ends the headers.
      if (end == pos || end == std::string::npos) break;
      const std::string h = head.substr(pos, end - pos);
      const auto colon = h.find(':');
      if (colon != std::string::npos) {
        request_.headers.emplace_back(h.substr(0, colon), trim(h.substr(colon + 1)));
      }
      pos = end + 2;
    }
    const auto key = request_.header("Sec-WebSocket-Key");
    if (request_.method != "GET" || !key) return false;
    // The match is exact, so a query string or trailing slash also gets the 404. The request has
    // been recorded by now and stays readable through request().
    if (request_.target != "/tracker/v1") {
      write_all("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
    return write_all(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
        websocket_accept(*key) + "\r\n\r\n");
  }

  // The timeout covers only the wait for a frame to begin, and running out there leaves the
  // connection usable. A failure after that point closes it, because a half-read frame would leave
  // the stream out of step with the frame boundaries.
  ReadStatus read_frame(Frame& out, std::chrono::milliseconds timeout) override {
    if (!open_) return ReadStatus::closed;
    if (!wait_readable(timeout)) return open_ ? ReadStatus::timeout : ReadStatus::closed;
    // Once a frame has begun, the rest of it must follow promptly.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::uint8_t h[2];
    if (!read_exact(h, 2, deadline)) return fail_read();
    out.fin = (h[0] & 0x80) != 0;
    out.opcode = h[0] & 0x0F;
    out.masked = (h[1] & 0x80) != 0;
    // The low seven bits are the length itself up to 125. 126 announces two more bytes and 127
    // eight, both big-endian: 126, 0x01, 0x2C means 300.
    std::uint64_t length = h[1] & 0x7F;
    if (length == 126) {
      std::uint8_t b[2];
      if (!read_exact(b, 2, deadline)) return fail_read();
      length = (std::uint64_t{b[0]} << 8) | b[1];
    } else if (length == 127) {
      std::uint8_t b[8];
      if (!read_exact(b, 8, deadline)) return fail_read();
      length = 0;
      for (auto x : b) length = (length << 8) | x;
    }
    // Refuses payloads above 64 MiB before the resize, so a length claimed by the peer can't force
    // a huge allocation.
    if (length > (64u << 20)) return fail_read();
    std::uint8_t mask[4] = {0, 0, 0, 0};
    if (out.masked && !read_exact(mask, 4, deadline)) return fail_read();
    out.payload.resize(length);
    if (length && !read_exact(out.payload.data(), length, deadline)) return fail_read();
    // Masking is an XOR with the four key bytes in rotation. An unmasked frame keeps the zero key,
    // so its payload passes unchanged and out.masked tells the caller which case it was.
    for (std::size_t i = 0; i < length; ++i) out.payload[i] ^= mask[i % 4];
    out.arrived = Clock::now();
    return ReadStatus::frame;
  }

  bool send_frame(std::uint8_t opcode, std::span<const std::uint8_t> payload, bool fin) override {
    // Header and payload go out in one write_all call, under one hold of the write lock, so frames
    // sent by different threads can't mix.
    std::string header = frame_header(opcode, payload.size(), fin);
    header.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return write_all(header);
  }

  // Announces the full length up front and then streams zero bytes from one reused 64 KiB chunk,
  // so memory use doesn't grow with the length. 150000 goes out as 65536, 65536 and 18928.
  bool send_large_binary(std::uint64_t length) override {
    if (!write_all(frame_header(kBinary, length, true))) return false;
    const std::string chunk(65536, '\0');
    while (length > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
      if (!write_all(std::string_view(chunk).substr(0, n))) return false;
      length -= n;
    }
    return true;
  }

  void abort() override {
    if (!open_) return;
    open_ = false;
    // Lingering for zero seconds makes the eventual close discard unsent data instead of
    // delivering it in the background.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::shutdown(fd_, SHUT_RDWR);
  }

  bool is_open() const override { return open_; }

  // From another thread: wake a blocked read so the handler can finish.
  void interrupt() {
    // Set before the shutdown, so that a reader woken from poll already sees it and reports closed
    // rather than an ordinary readable socket.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  // Uses the shortest length form that fits. A final frame with opcode 2 and 300 bytes starts
  // 0x82, 126, 0x01, 0x2C. The mask bit stays clear, as the protocol demands of a server.
  static std::string frame_header(std::uint8_t opcode, std::uint64_t length, bool fin) {
    std::string h;
    h.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0F)));
    if (length < 126) {
      h.push_back(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
      h.push_back(static_cast<char>(126));
      h.push_back(static_cast<char>(length >> 8));
      h.push_back(static_cast<char>(length & 0xFF));
    } else {
      h.push_back(static_cast<char>(127));
      for (int i = 7; i >= 0; --i) h.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    }
    return h;
  }

  ReadStatus fail_read() {
    open_ = false;
    return ReadStatus::closed;
  }

  bool wait_readable(std::chrono::milliseconds timeout) {
    if (stopping_) {
      open_ = false;
      return false;
    }
    // Bytes that OpenSSL has already decrypted are invisible to poll, so without this check a
    // frame that arrived in the same TLS record as the previous one would seem not to be there.
    if (ssl_ && SSL_pending(ssl_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    // A negative timeout is raised to 0, because poll would take it as waiting forever.
    const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, timeout.count())));
    if (r < 0 || stopping_) {
      open_ = false;
      return false;
    }
    return r > 0;
  }

  // Loops until n bytes have arrived, since one receive may return fewer. The deadline is absolute
  // and shared by the caller's successive reads, so a peer trickling bytes can't extend it.
  // Running out of time returns false without marking the connection closed; read_frame does that
  // through fail_read.
  bool read_exact(std::uint8_t* out, std::size_t n, Clock::time_point deadline) {
    while (n > 0) {
      if (!ssl_ || SSL_pending(ssl_) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r <= 0) return false;
      }
      long got = 0;
      if (ssl_) {
        got = SSL_read(ssl_, out, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
      } else {
        got = ::recv(fd_, out, n, 0);
      }
      if (got <= 0) {
        open_ = false;
        return false;
      }
      out += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  bool write_all(std::string_view data) {
    std::lock_guard lock(write_mutex_);
    while (!data.empty()) {
      long sent = 0;
      if (ssl_) {
        sent = SSL_write(ssl_, data.data(),
                         static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
      } else {
        // MSG_NOSIGNAL turns a write to a departed peer into an error return; otherwise SIGPIPE
        // could end the whole test process.
        sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      }
      if (sent <= 0) {
        open_ = false;
        return false;
      }
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  int fd_;
  SSL* ssl_;
  UpgradeRequest request_;
  // Goes from true to false and never back, so a closed connection stays closed for later reads.
  std::atomic<bool> open_{true};
  std::atomic<bool> stopping_{false};
  std::mutex write_mutex_;
};

// Returns a context the caller must free, and throws when the PEM text can't be parsed or is
// rejected. The context takes its own references to the certificate and key, so the local ones are
// released before returning.
SSL_CTX* make_server_context(const TlsIdentity& identity) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio = BIO_new_mem_buf(identity.certificate_pem.data(),
                                  static_cast<int>(identity.certificate_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(identity.private_key_pem.data(),
                                 static_cast<int>(identity.private_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  if (!cert || !key || SSL_CTX_use_certificate(ctx, cert) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key) != 1) {
    throw std::runtime_error("fake node: unusable TLS identity");
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

}  // namespace

std::optional<std::string> UpgradeRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

struct WsServer::Impl {
  Handler handler;
  SSL_CTX* ssl_ctx = nullptr;
  int listen_fd = -1;
  std::uint16_t port = 0;
  std::atomic<int> accepted{0};
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  // Entries stay here after their connection ends, until stop() joins the threads.
  std::list<std::pair<std::shared_ptr<Connection>, std::thread>> connections;

  void accept_loop() {
    while (!stopping) {
      pollfd p{listen_fd, POLLIN, 0};
      // The 50 ms limit bounds how long stop() waits for this loop to notice the flag.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before the TLS handshake and upgrade, so connections that fail either are
      // included.
      ++accepted;
      SSL* ssl = ssl_ctx ? SSL_new(ssl_ctx) : nullptr;
      auto conn = std::make_shared<Connection>(fd, ssl);
      std::lock_guard lock(mutex);
      if (stopping) break;
      // The thread shares ownership of the connection, so the object outlives the handler. The
      // abort runs whether the upgrade failed or the handler returned.
      connections.emplace_back(conn, std::thread([this, conn] {
                                 if (conn->open()) handler(*conn);
                                 conn->abort();
                               }));
    }
  }
};

WsServer::WsServer(Handler handler, std::optional<TlsIdentity> tls)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  if (tls) impl_->ssl_ctx = make_server_context(*tls);
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(impl_->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, so several nodes can run side by side; getsockname
  // below reads back the choice.
  addr.sin_port = 0;
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listen_fd, 64) != 0) {
    throw std::runtime_error("fake node: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->port = ntohs(addr.sin_port);
  // Started last, because the loop reads the listening descriptor and TLS context set above.
  // Clients connecting before it runs wait in the listen backlog.
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

WsServer::~WsServer() {
  stop();
  if (impl_->ssl_ctx) SSL_CTX_free(impl_->ssl_ctx);
}

void WsServer::stop() {
  // Only the first call does the work, so the destructor can follow an explicit stop. It must not
  // be called from a handler, whose own thread it would try to join.
  if (impl_->stopping.exchange(true)) return;
  // Once the acceptor is joined, no new connection can be added and nothing polls the listening
  // descriptor, so closing it and taking the list are final.
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  ::close(impl_->listen_fd);
  std::list<std::pair<std::shared_ptr<Connection>, std::thread>> connections;
  {
    std::lock_guard lock(impl_->mutex);
    connections.swap(impl_->connections);
  }
  // All connections are interrupted before the first join, so the handlers wind down together
  // rather than one after another.
  for (auto& [conn, thread] : connections) conn->interrupt();
  for (auto& [conn, thread] : connections) thread.join();
}

std::uint16_t WsServer::port() const { return impl_->port; }
bool WsServer::tls() const { return impl_->ssl_ctx != nullptr; }
int WsServer::accepted() const { return impl_->accepted; }

// ---- test PKI -------------------------------------------------------------------------------

namespace {

EVP_PKEY* new_key() { return EVP_EC_gen("P-256"); }

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// Makes a certificate for key, signed by issuer_key, or self-signed when the issuer is null. The
// caller owns the result. A null san leaves out the alternative names.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                const char* san, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity begins an hour in the past, so small clock differences don't make it not yet valid,
  // and ends 365 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  };
  add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (ca) add(NID_key_usage, "critical,keyCertSign,cRLSign");
  if (san) add(NID_subject_alt_name, san);
  // Signing comes last because the signature covers everything set above, extensions included.
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

TestPki build_pki() {
  TestPki pki;
  EVP_PKEY* ca_key = new_key();
  X509* ca = make_cert(ca_key, "Vantorel Test CA", nullptr, nullptr, true, nullptr, 1);
  pki.ca_certificate_pem = pem_of(ca);
  EVP_PKEY* server_key = new_key();
  X509* server =
      make_cert(server_key, "localhost", ca, ca_key, false, "DNS:localhost,IP:127.0.0.1", 2);
  pki.server = {pem_of(server), pem_of(server_key)};
  EVP_PKEY* other_key = new_key();
  // Signed by the same CA as the server certificate but naming another host, so a client that
  // trusts the CA can reject it only on the host name check.
  X509* other = make_cert(other_key, "other.invalid", ca, ca_key, false, "DNS:other.invalid", 3);
  pki.wrong_host = {pem_of(other), pem_of(other_key)};
  for (X509* c : {ca, server, other}) X509_free(c);
  for (EVP_PKEY* k : {ca_key, server_key, other_key}) EVP_PKEY_free(k);
  return pki;
}

}  // namespace

const TestPki& test_pki() {
  // Built once, on first use, with thread-safe initialisation. Callers share the same CA, so a
  // client given its certificate can verify a server using any identity from here.
  static const TestPki pki = build_pki();
  return pki;
}

}  // namespace vantorel::fake_node
