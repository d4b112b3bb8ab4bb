/*
 * Answers the file and folder pickers by spawning zenity, or failing that kdialog, and reading the
 * chosen path from its standard output; a test can install another provider through an atomic
 * pointer. Each picker needs a display variable and the program on PATH. It then builds a fixed
 * argument vector, runs it through runProgramForOutput and turns the output into a UTF-16 path. A
 * failure at any step, including any non-zero exit, gives an empty text.
 */
#include "platform/os/dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/os/charset.h"

extern char** environ;

namespace kinolyt::os {
namespace {

bool displayIsSet() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

bool programOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    // With no colon left, rest becomes empty and the loop ends after this folder;
    // PATH=/usr/bin::/bin checks /usr/bin and /bin.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty PATH entry is skipped rather than taken as the current folder.
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::u16string chosenPath(std::string output, size_t maxLength) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  std::u16string path = utf8ToUtf16(output);
  // At most maxLength - 1 UTF-16 units are accepted, for example 259 with the default 260.
  if (path.size() >= maxLength) return {};
  return path;
}

class SystemDialogProvider final : public DialogProvider {
 public:
  std::u16string openFile(const OpenFileDialogRequest& request) override {
    if (!displayIsSet()) return {};
    std::vector<std::string> argv;
    if (programOnPath("zenity")) {
      argv = {"zenity", "--file-selection"};
      if (!request.initialFolder.empty()) argv.push_back("--filename=" + request.initialFolder + "/");
      for (const DialogFilter& filter : request.filters)
        argv.push_back("--file-filter=" + filter.description + " | " + filter.pattern);
    } else if (programOnPath("kdialog")) {
      std::string filters;
      for (const DialogFilter& filter : request.filters) {
        if (!filters.empty()) filters += "\n";
        // kdialog takes filters as "pattern|description" lines joined by newlines, the reverse
        // order of zenity's.
        filters += filter.pattern + "|" + filter.description;
      }
      argv = {"kdialog", "--getopenfilename",
              request.initialFolder.empty() ? std::string(".") : request.initialFolder, filters};
    } else {
      return {};
    }
    std::string output;
    if (!runProgramForOutput(argv, output)) return {};
    return chosenPath(std::move(output), request.maxPathLength);
  }

  std::u16string browseFolder(std::string_view title) override {
    if (!displayIsSet()) return {};
    std::vector<std::string> argv;
    if (programOnPath("zenity")) {
      argv = {"zenity", "--file-selection", "--directory", "--title=" + std::string(title)};
    } else if (programOnPath("kdialog")) {
      argv = {"kdialog", "--getexistingdirectory", ".", "--title", std::string(title)};
    } else {
      return {};
    }
    std::string output;
    if (!runProgramForOutput(argv, output)) return {};
    // Folders use the fixed 260 limit, as browseFolder has no request to carry one.
    return chosenPath(std::move(output), 260);
  }
};

SystemDialogProvider gSystemProvider;
constinit std::atomic<DialogProvider*> gProvider{nullptr};

}  // namespace

DialogProvider& dialogProvider() {
  DialogProvider* provider = gProvider.load();
  // With no provider set, the static system provider answers.
  return provider != nullptr ? *provider : gSystemProvider;
}

void setDialogProvider(DialogProvider* provider) { gProvider.store(provider); }

bool runProgramForOutput(const std::vector<std::string>& argv, std::string& output) {
  output.clear();
  if (argv.empty()) return false;
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The write end still reaches it because the
  // dup2 action copies it onto stdout, and that copy does not carry the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  // Standard error and input go to /dev/null, so the child's diagnostics stay off the console and
  // it never reads from ours.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once; otherwise read would never see end of file after the
  // child exits.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
    if (n > 0) {
      // Once 1 MiB is held, further output is still read, so the child does not block on a full
      // pipe, but it is no longer stored.
      if (output.size() < (1u << 20)) output.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeFds[0]);
  int status = 0;
  // waitpid is retried on EINTR so the child is always reaped. Only a normal exit with status 0
  // counts as success.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kinolyt::os
