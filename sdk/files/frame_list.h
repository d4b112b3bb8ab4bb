// FrameList: the growable list of ImportedFrame of a take or of a retargeting user. Frames are
// kept in chunks of fixed size, so appending never moves or copies the frames already stored
// (a one-hour take is close to a gigabyte) and an element keeps its address until the list is
// cleared. Not synchronised: the owner guards it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/files/imported_frame.h"
#include "sdk/files/large_block.h"

namespace kinolyt {

class FrameList {
 public:
  static constexpr size_t kChunkFrames = 1136;  // 4,194,112 bytes: two huge pages

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const ImportedFrame& operator[](size_t n) const { return chunks_[n / kChunkFrames][n % kChunkFrames]; }
  ImportedFrame& operator[](size_t n) { return chunks_[n / kChunkFrames][n % kChunkFrames]; }

  void push_back(const ImportedFrame& frame) {
    if (size_ == chunks_.size() * kChunkFrames) {
      // Left uninitialised: pages become resident only as frames are written.
      const bool hugePages = !chunks_.empty();
      Chunk chunk(static_cast<ImportedFrame*>(allocateLargeBlock(kChunkBytes, hugePages)));
      chunks_.push_back(std::move(chunk));
    }
    std::memcpy(&(*this)[size_], &frame, sizeof frame);
    ++size_;
  }

  // Empties the list and releases its storage.
  void clear() {
    std::vector<Chunk>().swap(chunks_);
    size_ = 0;
  }

 private:
  static constexpr size_t kChunkBytes = kChunkFrames * sizeof(ImportedFrame);
  struct ChunkDelete {
    void operator()(ImportedFrame* chunk) const noexcept { freeLargeBlock(chunk, kChunkBytes); }
  };
  using Chunk = std::unique_ptr<ImportedFrame[], ChunkDelete>;

  std::vector<Chunk> chunks_;
  size_t size_ = 0;
};

}  // namespace kinolyt
