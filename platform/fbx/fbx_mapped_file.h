// A file mapped read-only into memory, its pages loaded in one go: reading a large FBX file this
// way costs neither a copy nor a page fault per page.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kinolyt::fbx {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { close(); }

  // Opens and maps a regular file; false with a reason when it cannot.
  bool open(const std::string& path, std::string& error);
  void close();
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace kinolyt::fbx
