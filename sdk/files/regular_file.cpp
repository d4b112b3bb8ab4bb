#include "sdk/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinolyt {

bool openRegularFile(std::ifstream& file, const std::string& path) {
  // The file is opened once, without blocking (a FIFO would wait for a writer), and what was opened
  // is checked; the stream then opens that same file through the descriptor's entry in /proc, so a
  // FIFO or device that takes the name between the check and the open is never opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular) file.open("/proc/self/fd/" + std::to_string(fd), std::ios::in | std::ios::binary);
  ::close(fd);
  return regular && file.is_open();
}

}  // namespace kinolyt
