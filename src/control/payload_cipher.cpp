/*
 * Turns API bodies into Base64 text of AES-256-CBC ciphertext and back, and reads the key and IV
 * from settings text. Encrypting pads to whole blocks, runs the cipher and encodes; decrypting
 * trims, decodes, checks the length, runs the cipher and then checks and strips the padding. Both
 * directions share run_cbc, which works on whole blocks only, so its callers are responsible for
 * the padding.
 */
#include "control/payload_cipher.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/base64.h"

namespace vantorel::control {
namespace {

constexpr std::size_t kBlock = 16;
constexpr const char* kUnreadable = "无法读取服务响应";

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Runs AES-256-CBC over whole blocks with OpenSSL's own padding switched off: the padding is
// added and checked here, so that every malformed tail is refused the same way.
std::optional<std::string> run_cbc(const PayloadKeys& keys, std::string_view input, bool encrypt) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, keys.key().data(), keys.iv().data(),
                        encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One block more than the input, as room for what the cipher may write; the resize below cuts it
  // to the bytes really produced.
  std::string out(input.size() + kBlock, '\0');
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1) {
    return std::nullopt;
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                         &tail) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

bool is_trimmed_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal is tried first, and only at exactly 2 * N characters. The forms cannot be confused:
// for N = 32, 64 Base64 characters decode to at least 46 bytes, which the size test refuses.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> parse_secret(std::string_view text) {
  std::array<std::uint8_t, N> out{};
  if (text.size() == 2 * N) {
    bool all_hex = true;
    for (std::size_t i = 0; i < N && all_hex; ++i) {
      const int hi = hex_value(text[2 * i]);
      const int lo = hex_value(text[2 * i + 1]);
      if (hi < 0 || lo < 0) {
        all_hex = false;
      } else {
        // Two digits make one byte: "f0" gives 15 * 16 + 0 = 240.
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
      }
    }
    if (all_hex) return out;
  }
  auto decoded = base64::decode(text);
  if (!decoded || decoded->size() != N) return std::nullopt;
  std::copy(decoded->begin(), decoded->end(), out.begin());
  return out;
}

}  // namespace

Result<PayloadKeys> PayloadKeys::from_text(std::string_view key_text, std::string_view iv_text,
                                           std::string_view key_setting,
                                           std::string_view iv_setting) {
  // The key is checked first, so when both texts are bad only the key's setting is named.
  auto key = parse_secret<kKeySize>(key_text);
  if (!key) {
    return fail(std::string(key_setting) + " 须为 64 位十六进制数字或 32 字节的 Base64 文本");
  }
  auto iv = parse_secret<kIvSize>(iv_text);
  if (!iv) {
    return fail(std::string(iv_setting) + " 须为 32 位十六进制数字或 16 字节的 Base64 文本");
  }
  return PayloadKeys(*key, *iv);
}

std::string encrypt_payload(const PayloadKeys& keys, std::string_view plaintext) {
  // Between 1 and 16, never 0: 5 bytes get 11 more, and 16 bytes get a whole extra block.
  // Decryption can therefore always expect padding.
  const std::size_t pad = kBlock - plaintext.size() % kBlock;
  std::string padded(plaintext);
  padded.append(pad, static_cast<char>(pad));
  auto cipher = run_cbc(keys, padded, true);
  // EVP only fails here when it cannot allocate; there is no sensible way on from that.
  if (!cipher) std::abort();
  return base64::encode(*cipher);
}

Result<std::string> decrypt_payload(const PayloadKeys& keys, std::string_view body) {
  while (!body.empty() && is_trimmed_space(body.front())) body.remove_prefix(1);
  while (!body.empty() && is_trimmed_space(body.back())) body.remove_suffix(1);
  auto decoded = base64::decode(body);
  if (!decoded) return fail(std::move(decoded.error()));
  // Zero is also a multiple of 16, so emptiness is tested separately; plain->back() below needs at
  // least one byte.
  if (decoded->empty() || decoded->size() % kBlock != 0) return fail(kUnreadable);
  auto plain = run_cbc(
      keys, std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()),
      false);
  if (!plain) return fail(kUnreadable);
  const auto pad = static_cast<unsigned char>(plain->back());
  // With pad at most 16 and at least one whole block decrypted, the subtractions below cannot go
  // under zero.
  if (pad == 0 || pad > kBlock) return fail(kUnreadable);
  // Every padding byte must equal the count, not just the last: a tail of 03 02 03 is refused.
  for (std::size_t i = plain->size() - pad; i < plain->size(); ++i) {
    if (static_cast<unsigned char>((*plain)[i]) != pad) return fail(kUnreadable);
  }
  plain->resize(plain->size() - pad);
  return std::move(*plain);
}

}  // namespace vantorel::control
