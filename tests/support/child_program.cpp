/*
 * Starts a program with posix_spawn, sending its standard output and error to two files in the
 * given folder. It then polls for the child's end every 5 ms until a deadline, and kills and reaps
 * the child once the deadline passes. Both files are read and removed afterwards, whether the
 * child ended on its own or not.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace kinolyt::test {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string_view nameOf(std::string_view variable) { return variable.substr(0, variable.find('=')); }

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                      const std::string& folder, std::chrono::seconds timeout) {
  ProgramRun run;
  const std::string outPath = folder + "/program.out";
  const std::string errPath = folder + "/program.err";
  // posix_spawn takes mutable, null-terminated char* arrays, so the arguments are copied to keep
  // args const.
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  // The given entries come first. Each inherited variable is added only when no given entry has
  // its name; an entry without '=' counts as a name in full.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool replaced = false;
    for (const std::string& given : environment) replaced = replaced || nameOf(given) == nameOf(v);
    if (!replaced) env.emplace_back(v);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are opened in the child, truncating files left by an earlier run.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] must be a path; it returns an error number rather
  // than setting errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.err = "cannot start " + args[0] + ": " + std::strerror(spawned);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (waitpid(pid, &run.status, WNOHANG) == pid) {
      run.exited = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // A blocking wait after SIGKILL reaps the child; exited stays false, and status holds the
      // kill.
      waitpid(pid, &run.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

}  // namespace kinolyt::test
