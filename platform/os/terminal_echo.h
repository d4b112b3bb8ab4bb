// Typing a secret at a terminal: while a TerminalEchoOff lives, the terminal on `fd` does not show
// what is typed (the line is still edited and ends with Enter as usual); the terminal's previous
// mode comes back when it goes. Nothing changes when `fd` is not a terminal (a pipe, a file), so a
// secret piped into a program reads as before.
#pragma once

#include <termios.h>

namespace kinolyt::os {

class TerminalEchoOff {
 public:
  explicit TerminalEchoOff(int fd);
  ~TerminalEchoOff();
  TerminalEchoOff(const TerminalEchoOff&) = delete;
  TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

  // True when `fd` is a terminal whose echo this object turned off.
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

}  // namespace kinolyt::os
