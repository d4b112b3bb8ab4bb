/*
 * Calls GetVersionInfo through the dynamically loaded library on a 235-byte record filled with
 * 0xFF. It then checks each field at its fixed offset and that every byte after a field's text
 * stays 0xFF, so only the text is written, with no terminator or padding. A second test passes a
 * null record.
 */
#include "sdk/api/version_info.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/charset.h"
#include "tests/support/sdk_library.h"

namespace {

std::string field(const char* data, size_t length) { return std::string(data, length); }

TEST(VersionInfo, FilledThroughTheLoadedLibraryLeavesTheRestUntouched) {
  kinolyt::test::SdkLibrary library;
  ASSERT_TRUE(library.loaded()) << library.error();
  auto getVersionInfo = library.get<void (*)(VersionInfo*)>("GetVersionInfo");
  ASSERT_NE(getVersionInfo, nullptr);

  // Layout: name at 0 (field ends at 26), description 26 to 154, URL 154 to 180, email 180 to 206,
  // version text 206 to 232, then the three version numbers as single bytes at 232, 233 and 234.
  unsigned char record[235];
  std::memset(record, 0xFF, sizeof(record));
  getVersionInfo(reinterpret_cast<VersionInfo*>(record));
  const auto* text = reinterpret_cast<const char*>(record);

  EXPECT_EQ(field(text, 19), "KinolytSDK_DataRead");
  for (int i = 19; i < 26; ++i) EXPECT_EQ(record[i], 0xFF) << i;

  const std::string description = field(text + 26, std::strlen(kinolyt::kLibraryDescription));
  EXPECT_EQ(description.rfind("ZORVEX-KinolytSDK_DataRead(", 0), 0u);
  EXPECT_EQ(description.back(), ')');
  // The maker's name is GBK and reads back as Chinese text.
  auto maker = kinolyt::os::decodeText(description.substr(27, description.size() - 28), "GBK");
  ASSERT_TRUE(maker);
  EXPECT_EQ(*maker, U"卓维克斯科技有限公司");
  for (size_t i = 26 + description.size(); i < 154; ++i) EXPECT_EQ(record[i], 0xFF) << i;

  EXPECT_EQ(field(text + 154, std::strlen(kinolyt::kLibraryUrl)), kinolyt::kLibraryUrl);
  EXPECT_EQ(record[154 + std::strlen(kinolyt::kLibraryUrl)], 0xFF);
  EXPECT_EQ(field(text + 180, std::strlen(kinolyt::kLibraryEmail)), kinolyt::kLibraryEmail);
  EXPECT_EQ(record[180 + std::strlen(kinolyt::kLibraryEmail)], 0xFF);
  EXPECT_EQ(field(text + 206, 5), "3.0.4");
  for (int i = 211; i < 232; ++i) EXPECT_EQ(record[i], 0xFF) << i;
  EXPECT_EQ(record[232], 3);
  EXPECT_EQ(record[233], 0);
  EXPECT_EQ(record[234], 4);
}

// Passes only if GetVersionInfo returns without writing through the null pointer.
TEST(VersionInfo, NullRecordIsIgnored) { GetVersionInfo(nullptr); }

}  // namespace
