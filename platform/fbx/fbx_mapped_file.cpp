#include "platform/fbx/fbx_mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kinolyt::fbx {

bool MappedFile::open(const std::string& path, std::string& error) {
  close();
  // Without blocking: a FIFO put in a regular file's place must not hold the reading thread until
  // a writer comes; it is refused below. Reads of a regular file do not depend on the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + " is not a regular file";
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  if (size_ == 0) {
    ::close(fd);
    return true;
  }
  void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    size_ = 0;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  data_ = static_cast<const uint8_t*>(p);
  mapped_ = true;
  return true;
}

void MappedFile::close() {
  if (mapped_) munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace kinolyt::fbx
