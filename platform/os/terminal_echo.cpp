/*
 * Saves a terminal's mode and clears its echo flags. The destructor puts the saved mode back only
 * if clearing the flags succeeded.
 */
#include "platform/os/terminal_echo.h"

#include <unistd.h>

namespace kinolyt::os {

TerminalEchoOff::TerminalEchoOff(int fd) : fd_(fd) {
  if (isatty(fd) != 1 || tcgetattr(fd, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  active_ = tcsetattr(fd, TCSANOW, &quiet) == 0;
}

TerminalEchoOff::~TerminalEchoOff() {
  if (active_) (void)tcsetattr(fd_, TCSANOW, &saved_);
}

}  // namespace kinolyt::os
