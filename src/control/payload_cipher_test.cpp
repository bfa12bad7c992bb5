/*
 * Checks the payload cipher against an independent implementation, by round trips and with
 * deliberately broken input. The openssl command supplies reference ciphertext, while
 * encrypt_raw_blocks makes correctly encrypted text whose padding is wrong, which encrypt_payload
 * itself can never produce. The key tests tie the hexadecimal constants given to the command to
 * the kKeys used by the code, so the comparison rests on the same secrets.
 */
#include "control/payload_cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/base64.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

const PayloadKeys kKeys = testing::test_payload_keys();
constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kIvHex = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// The openssl command's own AES-256-CBC with PKCS#7, as an independent reference.
std::string openssl_encrypt(const std::string& plaintext) {
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes running at the same time from overwriting each other's
  // input.
  const auto in = dir / ("vantorel-kat-" + std::to_string(::getpid()) + ".in");
  // The temporary stream is closed at the end of this statement, so the data is in the file before
  // the command reads it.
  std::ofstream(in, std::ios::binary) << plaintext;
  // -A puts the Base64 on one line, the form encrypt_payload returns.
  const std::string command = "openssl enc -aes-256-cbc -K " + std::string(kKeyHex) + " -iv " +
                              kIvHex + " -base64 -A -in '" + in.string() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove(in);
  return out;
}

// Encrypts whole blocks without adding padding, to build replies with a malformed tail.
std::string encrypt_raw_blocks(const std::string& blocks) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKeys.key().data(), kKeys.iv().data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(blocks.size() + 16, '\0');
  int n = 0;
  int tail = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(blocks.data()),
                    static_cast<int>(blocks.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + tail));
  return base64::encode(out);
}

TEST(PayloadCipher, MatchesTheOpensslCommand) {
  // The lengths are 0, 2, 16, 13 and 1000 bytes: empty, partial, exactly one block and many
  // blocks.
  for (const std::string& plaintext : {std::string(), std::string("{}"), std::string(16, 'a'),
                                       std::string("{\"phone\":\"1\"}"), std::string(1000, 'z')}) {
    EXPECT_EQ(encrypt_payload(kKeys, plaintext), openssl_encrypt(plaintext)) << plaintext.size();
  }
}

TEST(PayloadCipher, RoundTripsWithWholeBlocksOfPadding) {
  // Pairs of plaintext bytes and Base64 characters. 16 bytes are padded to 32, which take 11
  // groups of 4 = 44; 1000 are padded to 1008, which take 336 groups = 1344.
  const std::pair<std::size_t, std::size_t> lengths[] = {{0, 24},  {1, 24},  {15, 24},
                                                         {16, 44}, {17, 44}, {1000, 1344}};
  for (const auto& [plain_size, text_size] : lengths) {
    std::string plaintext(plain_size, '\0');
    // Gives binary content, with zero bytes and, in the longer texts, values above 0x7f, so a
    // text-only shortcut would show.
    for (std::size_t i = 0; i < plain_size; ++i) plaintext[i] = static_cast<char>(i * 7);
    const std::string text = encrypt_payload(kKeys, plaintext);
    EXPECT_EQ(text.size(), text_size) << plain_size;
    auto back = decrypt_payload(kKeys, text);
    ASSERT_TRUE(back.has_value()) << plain_size;
    EXPECT_EQ(*back, plaintext);
  }
  // The one block of 16 bytes is five groups of three and one byte over, hence two padding
  // characters.
  EXPECT_TRUE(encrypt_payload(kKeys, "").ends_with("=="));
}

TEST(PayloadCipher, TrimsOnlyTheUsualWhitespaceAtTheEnds) {
  const std::string text = encrypt_payload(kKeys, "{\"code\":0}");
  auto trimmed = decrypt_payload(kKeys, " \t\r\n\f" + text + "\r\n  ");
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(*trimmed, "{\"code\":0}");
  // A vertical tab is not among the trimmed characters, so it reaches the Base64 decoder and is
  // refused there.
  EXPECT_FALSE(decrypt_payload(kKeys, "\v" + text).has_value());
  EXPECT_FALSE(decrypt_payload(kKeys, text + "\v").has_value());
  // Whitespace inside the text is left alone by the trimming and must be refused.
  EXPECT_FALSE(decrypt_payload(kKeys, text.substr(0, 8) + "\n" + text.substr(8)).has_value());
}

TEST(PayloadCipher, RefusesMalformedReplies) {
  const std::string good = encrypt_payload(kKeys, "hello");
  std::string unpadded = good;
  while (unpadded.back() == '=') unpadded.pop_back();
  struct Case {
    const char* what;
    std::string body;
    bool unreadable_text;  // "无法读取服务响应" rather than the Base64 decoder's error
  };
  // The rows follow the order of checks in decrypt_payload: the Base64 form, then a nonzero
  // multiple of 16 bytes, then the padding. The encrypted rows are all 16 bytes long, so only
  // their padding can fail: 0 is too small, 0x11 is 17, and the last tail claims 3 bytes but has a
  // 2 among them.
  const Case cases[] = {
      {"empty", "", true},
      {"only whitespace", " \r\n ", true},
      {"padding removed", unpadded, false},
      {"15 bytes", base64::encode(std::string(15, 'a')), true},
      {"17 bytes", base64::encode(std::string(17, 'a')), true},
      {"last byte 0", encrypt_raw_blocks(std::string(15, 'a') + '\0'), true},
      {"last byte 17", encrypt_raw_blocks(std::string(15, 'a') + '\x11'), true},
      {"tail 03 02 03", encrypt_raw_blocks(std::string(13, 'a') + "\x03\x02\x03"), true},
      {"plain JSON", "{\"code\":0}", false},
  };
  for (const auto& c : cases) {
    auto result = decrypt_payload(kKeys, c.body);
    ASSERT_FALSE(result.has_value()) << c.what;
    if (c.unreadable_text) {
      EXPECT_EQ(result.error().full_text(), "无法读取服务响应") << c.what;
    } else {
      EXPECT_NE(result.error().full_text(), "无法读取服务响应") << c.what;
    }
  }
  // A full block of padding is fine.
  auto whole = decrypt_payload(kKeys, encrypt_raw_blocks(std::string(16, '\x10')));
  // The last byte is 0x10 = 16, so the whole block is padding and the plaintext is empty.
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*whole, "");
}

TEST(PayloadKeys, ReadsHexOrBase64AndNeverEchoesTheValue) {
  auto hex = PayloadKeys::from_text(kKeyHex, kIvHex);
  ASSERT_TRUE(hex.has_value());
  // Also proves that kKeyHex and kIvHex are the same secrets as kKeys, on which the openssl
  // comparison depends.
  EXPECT_EQ(*hex, kKeys);
  auto b64 = PayloadKeys::from_text(base64::encode(std::span(kKeys.key())),
                                    base64::encode(std::span(kKeys.iv())));
  ASSERT_TRUE(b64.has_value());
  EXPECT_EQ(*b64, kKeys);

  // All hexadecimal, but 54 digits instead of 64, so it falls through to Base64, where it cannot
  // give 32 bytes either.
  const std::string secretish = "00112233445566778899aabbccddeeff0011223344556677889900";
  auto short_key = PayloadKeys::from_text(secretish, kIvHex, "VANTOREL_PAYLOAD_KEY");
  ASSERT_FALSE(short_key.has_value());
  EXPECT_NE(short_key.error().full_text().find("VANTOREL_PAYLOAD_KEY"), std::string::npos);
  EXPECT_EQ(short_key.error().full_text().find(secretish), std::string::npos);
  // With a good key the IV is still checked: four characters are neither 32 digits nor 16 bytes of
  // Base64.
  EXPECT_FALSE(PayloadKeys::from_text(kKeyHex, "f0f1").has_value());
}

}  // namespace
}  // namespace vantorel::control
