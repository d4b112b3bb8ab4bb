/*
 * Implements ReplacingFile. open checks the target with mayReplace, then creates a hidden
 * temporary file in the target's folder under an exclusive name, copying an existing regular
 * target's permission bits. write, writeText and space/advance fill a 1 MiB buffer that flush
 * empties into the descriptor. commit flushes, checks through fstat and lstat that the temporary
 * name still holds the file written, checks mayReplace again and renames. fail keeps only the
 * first errno and stops later flushes, so a failed object's commit removes the temporary; open
 * must come first, and commit or abandon ends each file.
 */
#include "sdk/files/replacing_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

namespace kinolyt {
namespace {

// One counter for the whole process, taken with fetch_add, so threads opening files at the same
// time get different names; a name left behind by an earlier process with the same pid is caught
// by O_EXCL and the next number is tried.
std::atomic<unsigned> gTemporaryCounter{0};

std::mutex gCreatedHookMutex;
std::function<void(const std::string&)> gCreatedHook;

// The hook is copied under the lock and called outside it, so a hook that calls
// setTemporaryFileCreatedHook itself does not deadlock.
void temporaryFileCreated(const std::string& path) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(gCreatedHookMutex);
    hook = gCreatedHook;
  }
  if (hook) hook(path);
}

// Everything up to and including the last slash: "out/take.bvh" gives "out/", "take.bvh" gives "",
// so the temporary file goes into the current folder.
std::string folderPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

}  // namespace

void setTemporaryFileCreatedHook(std::function<void(const std::string& temporaryPath)> hook) {
  std::lock_guard<std::mutex> lock(gCreatedHookMutex);
  gCreatedHook = std::move(hook);
}

bool mayReplace(const std::string& target) {
  struct stat existing {};
  // stat follows symbolic links; only a missing target (ENOENT) may be created, and any other stat
  // failure refuses with stat's errno.
  if (::stat(target.c_str(), &existing) != 0) return errno == ENOENT;
  if (S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

ReplacingFile::~ReplacingFile() {
  abandon();
  delete[] buffer_;
}

bool ReplacingFile::open(const std::string& target) {
  // A reused object first drops any unfinished temporary file; the buffer is kept across opens and
  // freed only by the destructor.
  abandon();
  target_ = target;
  failed_ = false;
  error_ = 0;
  swapped_ = false;
  used_ = 0;
  // An empty path or one ending in a slash has no file name to write.
  if (target.empty() || target.back() == '/') {
    fail(EISDIR);
    return false;
  }
  if (!mayReplace(target)) {
    fail(errno);
    return false;
  }
  if (buffer_ == nullptr) buffer_ = new char[kBufferBytes];
  // A short hidden name in the target's folder: a long target name still leaves room for it.
  const std::string prefix = folderPrefix(target) + ".kinolyt-" + std::to_string(getpid()) + "-";
  // Only EEXIST moves on to the next number; any other error ends open, and 100 names already
  // taken end it with EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(gTemporaryCounter.fetch_add(1)) + ".part";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat existing {};
      // The bits 07777 take set-id and sticky bits too.
      if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
      }
      fd_ = fd;
      temporary_ = std::move(name);
      // Called after fd_ and temporary_ are set, so the hook sees an open, still empty file.
      temporaryFileCreated(temporary_);
      return true;
    }
    if (errno != EEXIST) {
      fail(errno);
      return false;
    }
  }
  fail(EEXIST);
  return false;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR retries,
// and any other error ends the loop. The buffer is emptied either way: after a failure its bytes
// are dropped.
void ReplacingFile::flush() {
  size_t done = 0;
  while (done < used_ && !failed_) {
    ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    } else {
      done += static_cast<size_t>(n);
    }
  }
  used_ = 0;
}

// After a flush `size` always fits when it is at most kBufferBytes: with 1,048,000 bytes used,
// space(1,000) flushes and returns the buffer's start.
char* ReplacingFile::space(size_t size) {
  if (used_ + size > kBufferBytes) flush();
  return buffer_ + used_;
}

// Flushes only when the buffer is full: a 3 MiB write fills and flushes it three times, with the
// last 1 MiB left buffered.
void ReplacingFile::write(const char* data, size_t size) {
  if (fd_ < 0) return;
  while (size > 0) {
    if (used_ == kBufferBytes) flush();
    const size_t n = size < kBufferBytes - used_ ? size : kBufferBytes - used_;
    std::memcpy(buffer_ + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
  }
}

// "a\nb" is written as "a", "\r\n", "b"; text ending in a line feed ends with an empty write.
void ReplacingFile::writeText(std::string_view text) {
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
    write(text.data() + start, lf - start);
    write("\r\n", 2);
    start = lf + 1;
  }
  write(text.data() + start, text.size() - start);
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  flush();
  struct stat written {};
  // Device and inode of the open file, taken before it is closed, for the check below.
  if (!failed_ && ::fstat(fd_, &written) != 0) fail(errno);
  // Closed even after a failure; fd_ becomes -1 so abandon and the destructor do nothing more.
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  // The rename moves whatever has the temporary name: in a folder that others may write, that may
  // no longer be the file written (a link put in its place would become the target).
  struct stat named {};
  if (!failed_ && (::lstat(temporary_.c_str(), &named) != 0 || named.st_dev != written.st_dev ||
                   named.st_ino != written.st_ino)) {
    fail(EEXIST);
    swapped_ = true;
  }
  // The target may have appeared, or lost its write permission, while the file was written.
  if (!failed_ && !mayReplace(target_)) fail(errno);
  if (!failed_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  if (failed_) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

std::string ReplacingFile::errorText() const {
  if (swapped_) return "the temporary file was removed or replaced by another file";
  return std::generic_category().message(error_);
}

// Later failures keep the first errno, which error() and errorText() report.
void ReplacingFile::fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

void ReplacingFile::abandon() {
  // After a commit fd_ is already -1, so abandon leaves the renamed target alone.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  used_ = 0;
}

}  // namespace kinolyt
