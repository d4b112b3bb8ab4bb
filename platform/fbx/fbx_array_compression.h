// The arrays of a document that a binary file stores compressed, compressed before the file is
// assembled into zlib streams (as FBX readers expect): each distinct array once (the key times of
// a take's curves are all alike), large sets of arrays on several threads, which are joined before
// the constructor returns. Arrays that another writer's file held compressed go through zlib, so
// that such a file read and written back keeps its bytes; all others through libdeflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {

class CompressedArrays {
 public:
  // Compresses every array of `doc` that the binary writer stores compressed: arrays marked
  // Deflate, and new arrays (Auto) of at least options.compressMinBytes bytes.
  CompressedArrays(const Document& doc, const WriteOptions& options);
  // The zlib stream of an array found above, or nullptr: an array stored plain (also one that
  // could not be compressed).
  const std::vector<uint8_t>* find(const Value& value) const;

  // Whether the binary writer stores an array compressed.
  static bool compressed(const Value& value, const WriteOptions& options);

 private:
  std::vector<std::vector<uint8_t>> streams_;
  std::unordered_map<const Value*, size_t> streamOf_;
};

}  // namespace kinolyt::fbx
