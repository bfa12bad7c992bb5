/*
 * Checks the hash against fixed digests, that the byte and text overloads agree, and the digit
 * order of the hex form.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

TEST(Sha256, KnownAnswers) {
  struct Case {
    // A std::string carries its own length, so an input can contain NUL bytes.
    std::string input;
    const char* hex;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Two blocks: the padding spills into a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Bytes are hashed as they are, NUL included.
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input.size() << " bytes";
  }
}

TEST(Sha256, SpanAndTextAgree) {
  const std::vector<std::uint8_t> bytes = {'a', 0, 'b', 0xff};
  // The explicit length of 4 keeps the text from ending at its NUL; 0xff adds a byte outside
  // ASCII.
  const std::string text("a\0b\xff", 4);
  EXPECT_EQ(sha256(bytes), sha256(text));
  EXPECT_EQ(sha256_hex(bytes), lower_hex(sha256(text)));
}

TEST(Sha256, LowerHexWritesTwoLowerCaseDigitsPerByte) {
  // 0x00 and 0x0f show that leading zeros are kept, 0xa0 and 0x5c that the high digit comes first.
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  EXPECT_EQ(lower_hex(bytes), "000fa0ff5c");
  EXPECT_EQ(lower_hex({}), "");
}

}  // namespace
}  // namespace vantorel
