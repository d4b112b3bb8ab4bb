#include "platform/os/charset.h"

#include <gtest/gtest.h>

namespace kinolyt::os {
namespace {

TEST(Charset, DecodesAndEncodesGbk) {
  // "中文" in GBK.
  auto decoded = decodeText("\xD6\xD0\xCE\xC4", "GBK");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, U"中文");
  auto encoded = encodeText(U"a中文b", "GBK", "?");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, "a\xD6\xD0\xCE\xC4" "b");
}

TEST(Charset, UnmappableCharactersBecomeTheDefaultCharacter) {
  // An emoji outside the Basic Multilingual Plane and a Thai letter have no GBK form.
  auto encoded = encodeText(U"x\U0001F600y\u0E01z", "GBK", "?");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, "x?y?z");
}

TEST(Charset, InvalidBytesDecodeAsReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  };
  const Case cases[] = {
      {"a\xFF" "b", U"a\uFFFDb"},   // a byte that never starts UTF-8
      {"a\xE4\xB8", U"a\uFFFD"},    // cut off at the end
      {"\xC0\x80", U"\uFFFD\uFFFD"},  // overlong encoding of NUL
      {"", U""},
  };
  for (const Case& c : cases) {
    auto decoded = decodeText(c.bytes, "UTF-8");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, c.expected) << c.bytes;
  }
}

TEST(Charset, UnknownCharsetIsReported) {
  EXPECT_FALSE(decodeText("abc", "NO-SUCH-CHARSET"));
  EXPECT_FALSE(encodeText(U"abc", "NO-SUCH-CHARSET", "?"));
}

TEST(Charset, Utf16SurrogatesRoundTrip) {
  std::u32string text = U"a\U0001F600\u4E2D";
  std::u16string wide = toUtf16(text);
  EXPECT_EQ(wide.size(), 4u);
  EXPECT_EQ(fromUtf16(wide), text);
  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(fromUtf16(u"\xD800x"), U"\uFFFDx");
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("路径/文件.qdat")), "路径/文件.qdat");
}

TEST(Charset, LongTextsCrossTheConversionBuffer) {
  std::u32string text(5000, U'中');
  auto encoded = encodeText(text, "GBK", "?");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->size(), 10000u);
  auto decoded = decodeText(*encoded, "GBK");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, text);
}

}  // namespace
}  // namespace kinolyt::os
