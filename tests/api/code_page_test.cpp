#include "sdk/api/code_page.h"

#include <gtest/gtest.h>

namespace kinolyt {
namespace {

// Runs each test with the ANSI code page it names and restores UTF-8 afterwards.
class CodePage : public testing::Test {
 protected:
  void TearDown() override { setAnsiCodePage("UTF-8"); }
};

TEST_F(CodePage, Utf8ToAnsiTable) {
  struct Case {
    const char* codePage;
    const char* utf8;
    std::string ansi;
  };
  const Case cases[] = {
      // Chinese characters become their GBK bytes on a GBK system.
      {"GBK", "D:/动作/take.qdat", "D:/\xB6\xAF\xD7\xF7/take.qdat"},
      {"GBK", "", ""},
      // A character that GBK lacks becomes the default character.
      {"GBK", "a\u0E01b", "a?b"},
      {"GBK", "x\U0001F600.mt", "x?.mt"},
      // On this platform's default code page the text passes unchanged.
      {"UTF-8", "/data/动作/take.qdat", "/data/动作/take.qdat"},
      {"UTF-8", "", ""},
  };
  for (const Case& c : cases) {
    setAnsiCodePage(c.codePage);
    EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.codePage << " " << c.utf8;
  }
  EXPECT_EQ(utf8ToAnsi(nullptr), "");
}

TEST_F(CodePage, AnsiToWideCountsUnitsNotBytes) {
  setAnsiCodePage("GBK");
  // 10 bytes: 3 Chinese characters (2 bytes each) and 4 ASCII characters -> 7 UTF-16 units.
  std::string ansi = "\xD6\xD0" "ab" "\xCE\xC4" "cd" "\xBC\xFE";
  ASSERT_EQ(ansi.size(), 10u);
  std::u16string wide = ansiToWide(ansi);
  EXPECT_EQ(wide, u"中ab文cd件");
  EXPECT_EQ(wide.size(), 7u);
  EXPECT_EQ(wide.c_str()[7], u'\0');
  EXPECT_EQ(ansiToWide(""), u"");
  setAnsiCodePage("UTF-8");
  EXPECT_EQ(ansiToWide("/tmp/a.bvh"), u"/tmp/a.bvh");
}

TEST_F(CodePage, WideToAnsiEndsAtNul) {
  setAnsiCodePage("GBK");
  EXPECT_EQ(wideToAnsi(u"C:/中"), "C:/\xD6\xD0");
  EXPECT_EQ(wideToAnsi(std::u16string(u"ab\0cd", 5)), "ab");
  setAnsiCodePage("UTF-8");
  EXPECT_EQ(wideToAnsi(u"/home/用户"), "/home/用户");
}

TEST_F(CodePage, SettingIsKept) {
  setAnsiCodePage("GB18030");
  EXPECT_EQ(ansiCodePage(), "GB18030");
}

}  // namespace
}  // namespace kinolyt
