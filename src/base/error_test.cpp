/*
 * Pins down how error chains are built and rendered: wrapping puts text in front, causes go
 * beneath, and levels join with ": ".
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantorel {
namespace {

TEST(ErrorTest, FullTextJoinsContextOutermostFirst) {
  Error inner("permission denied");
  // The last context() call ends up outermost, so its text alone is what message() returns.
  Error outer = inner.context("cannot open prefs.json").context("无法保存偏好");
  EXPECT_EQ(outer.message(), "无法保存偏好");
  EXPECT_EQ(outer.full_text(), "无法保存偏好: cannot open prefs.json: permission denied");
  // The inner error is untouched by wrapping a copy.
  EXPECT_EQ(inner.full_text(), "permission denied");
}

TEST(ErrorTest, CausedByAppendsBeneathTheInnermostCause) {
  Error decoded = Error("unexpected end").context("truncated chunk");
  // decoded already has two levels; both must survive, in order, below the new message.
  Error error = Error("请选择 PNG 或 JPEG 牌局图片").caused_by(decoded);
  EXPECT_EQ(error.full_text(), "请选择 PNG 或 JPEG 牌局图片: truncated chunk: unexpected end");
}

TEST(ErrorTest, ErrnoTextHasNoAddedContext) {
  // Compares with the C library's English wording for ENOENT.
  EXPECT_EQ(Error::from_errno(ENOENT).full_text(), "No such file or directory");
}

TEST(ErrorTest, ResultCarriesErrorsThroughExpected) {
  auto parse = [](int v) -> Result<int> {
    if (v < 0) return fail("negative");
    return v * 2;
  };
  EXPECT_EQ(parse(2).value(), 4);
  // ASSERT stops the test here, because error() on a result holding a value is undefined.
  ASSERT_FALSE(parse(-1).has_value());
  EXPECT_EQ(parse(-1).error().full_text(), "negative");
}

}  // namespace
}  // namespace vantorel
