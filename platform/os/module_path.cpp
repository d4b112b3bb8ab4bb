/*
 * Finds the folder of the running executable, or of the module that holds an address, by getting a
 * full path and cutting it with folderOf. A path that cannot be found gives empty text.
 */
#include "platform/os/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace kinolyt::os {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string executablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // A result that fills the whole buffer may have been cut short, so the buffer doubles and the
    // link is read again, for example from 4096 to 8192 bytes.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string executableFolder() { return folderOf(executablePath()); }

std::string moduleFolderOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char* resolved = realpath(info.dli_fname, nullptr);
  // When the name cannot be resolved, the folder is cut from the name exactly as dladdr gave it.
  if (resolved == nullptr) return folderOf(info.dli_fname);
  std::string path(resolved);
  free(resolved);
  return folderOf(path);
}

}  // namespace kinolyt::os
