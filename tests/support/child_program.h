// Runs another program of the build (a client of the SDK library, for instance) in a child
// process and collects how it ended and what it wrote.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kinolyt::test {

struct ProgramRun {
  bool exited = false;  // it ended on its own before the time-out (else it was killed)
  int status = 0;       // its waitpid status
  std::string out;      // what it wrote to standard output
  std::string err;      // ... and to standard error; or why it could not be started
};

// Runs `args` (args[0] is the program's path) with this process's environment, in which each
// "NAME=value" of `environment` replaces the variable of that name or is added. Its standard
// output and error go to two files in `folder`, read and removed once it has ended; it is killed
// after `timeout`.
ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                      const std::string& folder, std::chrono::seconds timeout);

}  // namespace kinolyt::test
