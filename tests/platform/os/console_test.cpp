/*
 * These tests cover console output. They check that the locale decides between UTF-8 and GBK
 * bytes, that printf-style messages come out whole whether short, long or from several threads,
 * and that message boxes go to a capture sink when one exists or else to standard error. The
 * locale test sets LC_ALL, LC_CTYPE and LANG, then unsets them and refreshes the encoding at its
 * end. stdoutOf captures raw standard output through a temporary file, so the encoded bytes can be
 * compared exactly.
 */
#include "platform/os/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/message_box.h"
#include "tests/support/console_capture.h"

namespace kinolyt::os {
namespace {

TEST(Console, LocaleNamesGbCharset) {
  struct Case {
    const char* locale;
    bool gb;
  };
  // Matching ignores case and accepts a dash in the name, as in "gb-18030". A UTF-8 codeset, "C"
  // or an empty name is never GB.
  const Case cases[] = {
      {"zh_CN.GBK", true},   {"zh_CN.gbk", true},        {"zh_CN.GB2312", true},
      {"zh_CN.GB18030", true}, {"zh_CN.gb-18030", true}, {"zh_CN.UTF-8", false},
      {"C", false},          {"en_US.UTF-8", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(localeNamesGbCharset(c.locale), c.gb) << c.locale;
}

// Runs `write` with standard output redirected to a file and returns what reached it.
template <class Write>
std::string stdoutOf(Write write) {
  // Flushing before the redirect keeps earlier buffered output out of the file.
  std::fflush(stdout);
  char path[] = "/tmp/kinolyt_console_XXXXXX";
  // mkstemp replaces the XXXXXX, creates the file and opens it. The saved descriptor lets the real
  // stdout be restored afterwards.
  int fd = mkstemp(path);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  write();
  // A second flush pushes stdio's buffered bytes into the file before stdout is switched back.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  // The write offset is shared through dup2 and now sits at the end, so it is rewound before
  // reading.
  lseek(fd, 0, SEEK_SET);
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  unlink(path);
  return text;
}

TEST(Console, WritesUtf8OrGbkByLocale) {
  const std::string message = "请输入正确的文件路径！\n";
  // After every environment change, the encoding is read again with refreshConsoleEncoding before
  // it is checked.
  setenv("LC_ALL", "C.UTF-8", 1);
  refreshConsoleEncoding();
  EXPECT_FALSE(consoleUsesGbk());
  EXPECT_EQ(stdoutOf([&] { consoleWrite(message); }), message);

  setenv("LC_ALL", "zh_CN.GBK", 1);
  refreshConsoleEncoding();
  EXPECT_TRUE(consoleUsesGbk());
  // The GBK bytes of the same text.
  EXPECT_EQ(stdoutOf([&] { consoleWrite(message); }),
            "\xC7\xEB\xCA\xE4\xC8\xEB\xD5\xFD\xC8\xB7\xB5\xC4\xCE\xC4\xBC\xFE\xC2\xB7\xBE\xB6\xA3\xA1\n");

  // LC_ALL outranks LANG; an empty LC_ALL does not count.
  setenv("LC_ALL", "", 1);
  // With LC_ALL and LC_CTYPE both empty, LANG alone picks GB18030.
  setenv("LC_CTYPE", "", 1);
  setenv("LANG", "zh_CN.GB18030", 1);
  refreshConsoleEncoding();
  EXPECT_TRUE(consoleUsesGbk());
  // With all three unset, the console falls back to non-GBK output.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
  refreshConsoleEncoding();
  EXPECT_FALSE(consoleUsesGbk());
}

TEST(Console, PrintfFormatsShortAndLongMessages) {
  test::ConsoleCapture capture;
  consolePrintf("sendto failed with error: %d\n", 111);
  std::string longText(3000, 'x');
  // A 3000-character argument checks formatting well beyond a short message.
  consolePrintf("%s|%d", longText.c_str(), 7);
  EXPECT_EQ(capture.text(), "sendto failed with error: 111\n" + longText + "|7");
}

TEST(Console, MessagesFromManyThreadsStayWhole) {
  test::ConsoleCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Each line "[t:iii]\n" is exactly 8 bytes, so 4 threads of 200 lines give 6400 bytes.
      for (int i = 0; i < 200; ++i) consolePrintf("[%d:%03d]\n", t, i);
    });
  for (auto& thread : threads) thread.join();
  std::string text = capture.text();
  EXPECT_EQ(text.size(), 4u * 200u * 8u);
  // Each 8-byte slot must open with '[' and close with '\n'; a message split by another thread
  // would break that pattern.
  for (size_t pos = 0; pos < text.size(); pos += 8) {
    EXPECT_EQ(text[pos], '[');
    EXPECT_EQ(text[pos + 7], '\n');
  }
}

TEST(MessageBox, GoesToStandardErrorOrTheSink) {
  {
    // While a ConsoleCapture is alive, boxes are recorded as title and text pairs.
    test::ConsoleCapture capture;
    showMessageBox("Warning", "The password is wrong!");
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].first, "Warning");
    EXPECT_EQ(capture.boxes()[0].second, "The password is wrong!");
  }
  // With no capture, the box is printed to stderr as "title: text" followed by a newline.
  testing::internal::CaptureStderr();
  showMessageBox("Error", "请输入正确的骨架信息!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: 请输入正确的骨架信息!\n");
}

}  // namespace
}  // namespace kinolyt::os
