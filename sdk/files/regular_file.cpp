#include "sdk/files/regular_file.h"

#include <sys/stat.h>

namespace kinolyt {

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool openRegularFile(std::ifstream& file, const std::string& path) {
  if (!isRegularFile(path)) return false;
  file.open(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

}  // namespace kinolyt
