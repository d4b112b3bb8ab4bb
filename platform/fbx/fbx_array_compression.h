// The arrays of a document that a binary file stores compressed, compressed before the file is
// assembled into zlib streams (as FBX readers expect): each distinct array once (the key times of
// a take's curves are all alike), large sets of arrays on several threads, which are joined before
// the constructor returns. Arrays that another writer's file held compressed go through zlib, so
// that such a file read and written back keeps its bytes; all others through libdeflate. The
// helper threads never throw: a thread that throws needs the C++ runtime's per-thread exception
// state, which the C library makes on the thread's first exception where the runtime was loaded
// with dlopen (a host written in C), and with no memory left for it ends the process. An array
// they have no memory for is stored plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {

class CompressedArrays {
 public:
  // Bytes taken with malloc, which does not throw (operator new, even its nothrow form, throws
  // and catches inside).
  struct FreeBytes {
    void operator()(uint8_t* bytes) const noexcept;
  };
  using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;

  // Compresses every array of `doc` that the binary writer stores compressed: arrays marked
  // Deflate, and new arrays (Auto) of at least options.compressMinBytes bytes.
  CompressedArrays(const Document& doc, const WriteOptions& options);
  // The zlib stream of an array found above, or nothing: an array stored plain (also one that
  // could not be compressed).
  std::span<const uint8_t> find(const Value& value) const;

  // Whether the binary writer stores an array compressed.
  static bool compressed(const Value& value, const WriteOptions& options);

 private:
  struct Stream {
    Bytes bytes;
    size_t size = 0;
  };
  std::vector<Stream> streams_;
  std::unordered_map<const Value*, size_t> streamOf_;
};

}  // namespace kinolyt::fbx
