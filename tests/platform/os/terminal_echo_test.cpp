// A secret typed at a terminal is not shown: on a pseudo-terminal, what is typed comes back to the
// typist's side only while the echo is on; a pipe is left as it is.
#include "platform/os/terminal_echo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kinolyt::os {
namespace {

// A pseudo-terminal: `typist` is the keyboard and screen side, `program` the side a program reads.
struct PseudoTerminal {
  int typist = -1;
  int program = -1;
  PseudoTerminal() {
    typist = posix_openpt(O_RDWR | O_NOCTTY);
    if (typist < 0 || grantpt(typist) != 0 || unlockpt(typist) != 0) return;
    const char* name = ptsname(typist);
    if (name != nullptr) program = open(name, O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (program >= 0) close(program);
    if (typist >= 0) close(typist);
  }
  bool ok() const { return typist >= 0 && program >= 0; }
  void type(const std::string& text) const { ASSERT_EQ(write(typist, text.data(), text.size()), ssize_t(text.size())); }
  // What arrives on `fd` within `wait`: everything until it stays quiet.
  static std::string readFor(int fd, std::chrono::milliseconds wait) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, static_cast<int>(wait.count())) == 1 && (p.revents & POLLIN) != 0) {
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
      wait = std::chrono::milliseconds(100);
    }
    return got;
  }
  // The line the program reads (it arrives once the line discipline has handled the typing, echo
  // included).
  std::string programLine() const { return readFor(program, std::chrono::seconds(10)); }
  std::string screen() const { return readFor(typist, std::chrono::milliseconds(200)); }
};

bool echoOn(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

TEST(TerminalEchoOff, TheTypedSecretIsReadButNotShownAndTheEchoComesBack) {
  PseudoTerminal pty;
  if (!pty.ok()) GTEST_SKIP() << "this machine gives no pseudo-terminal (/dev/ptmx)";
  ASSERT_TRUE(echoOn(pty.program));

  pty.type("visible\n");
  EXPECT_EQ(pty.programLine(), "visible\n");
  EXPECT_NE(pty.screen().find("visible"), std::string::npos) << "a terminal shows what is typed";

  {
    TerminalEchoOff quiet(pty.program);
    EXPECT_TRUE(quiet.active());
    EXPECT_FALSE(echoOn(pty.program));
    pty.type("s3cret\n");
    EXPECT_EQ(pty.programLine(), "s3cret\n");
    EXPECT_EQ(pty.screen().find("s3cret"), std::string::npos);
  }

  EXPECT_TRUE(echoOn(pty.program));
  pty.type("again\n");
  EXPECT_EQ(pty.programLine(), "again\n");
  EXPECT_NE(pty.screen().find("again"), std::string::npos);
}

TEST(TerminalEchoOff, APipeIsLeftAsItIs) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    TerminalEchoOff quiet(ends[0]);
    EXPECT_FALSE(quiet.active());
    ASSERT_EQ(write(ends[1], "word\n", 5), 5);
    char buffer[8] = {};
    EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "word\n");
  }
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace kinolyt::os
