// ReplacingFile: writes a file through a temporary file beside it (same folder, so the final move
// is one rename) and moves it into place only once everything is written. Until then the target
// is untouched: a cancelled or failed write never destroys a file that existed before and never
// leaves a partial one. A replaced file keeps its permission bits; a new one gets 0666 less the
// process's umask, as any created file. The rename gives the target a new inode: hard links to
// the old file keep the old content, and a symbolic link in the target's place is replaced, not
// followed.
//
// An existing target that this process may not write is never replaced (see mayReplace): a
// write-protected file stays as it is even where its folder would allow the rename.
//
// The temporary file is created exclusively (a file or link already at its name is never opened)
// and written only through the descriptor that created it, never opened again by name: in a folder
// that others may write, a link put in its place is not written through. Such a swap is found at
// the commit (the name no longer holds the file written), which then fails and removes the name.
//
// Paths are narrow texts used as they are (on this platform the ANSI code page is the file
// system's encoding). Output is buffered; text written with writeText gets CRLF line ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kinolyt {

// Whether a file written beside `target` may take its place. False, with errno telling why, when
// the target exists and this process may not write it (the access check for writing, made with
// the effective user and groups: EACCES, EROFS, ETXTBSY, ...) or when it is a folder (EISDIR).
// True when the target does not exist yet or may be written. Every writer that replaces files
// through a temporary file checks this before it writes anything; ReplacingFile::open does.
bool mayReplace(const std::string& target);

// For tests: called with the temporary file's path as soon as ReplacingFile::open has created it,
// before anything is written to it. An empty function removes it.
void setTemporaryFileCreatedHook(std::function<void(const std::string& temporaryPath)> hook);

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // abandons an unfinished file
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file for `target`; false when the target may not be replaced
  // (mayReplace) or the temporary file cannot be created.
  bool open(const std::string& target);
  bool isOpen() const { return fd_ >= 0; }
  // The open temporary file, for a writer that writes the whole file itself (from its start,
  // through this descriptor only, without the buffer below); -1 when none is open. It stays
  // owned here: commit or abandon closes it.
  int descriptor() const { return fd_; }

  void write(const char* data, size_t size);
  // Every line feed is written as a carriage return and a line feed.
  void writeText(std::string_view text);
  // Room for `size` bytes (at most kBufferBytes) at the end of the buffer; finish with advance()
  // at the end of what was written there.
  char* space(size_t size);
  void advance(char* end) { used_ = static_cast<size_t>(end - buffer_); }

  // Writes what is buffered, closes and renames the file onto the target. False when anything
  // failed to write, the temporary file's name no longer holds the file written, the target may
  // no longer be replaced (mayReplace) or the rename failed; the temporary name is then removed.
  bool commit();
  // Closes and removes the temporary file; the target stays as it was.
  void abandon();

  const std::string& temporaryPath() const { return temporary_; }
  // The errno value of the first failure of open, a write or commit (0 while none failed).
  int error() const { return error_; }
  bool failed() const { return failed_; }
  // The system's text for error(), for messages.
  std::string errorText() const;
  static constexpr size_t kBufferBytes = size_t{1} << 20;

 private:
  void flush();
  void fail(int error);

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  bool swapped_ = false;  // the failure: another file took the temporary file's name
  char* buffer_ = nullptr;
  size_t used_ = 0;
};

}  // namespace kinolyt
