// A one-dimensional float matrix with shared, reference-counted storage. A matrix either owns its
// storage (created with a width; copies share it) or wraps a caller's buffer without copying (the
// caller keeps the buffer alive and unchanged while any copy of the matrix is used).
#pragma once

#include <atomic>
#include <cstddef>

namespace kinolyt::nn {

class Mat {
 public:
  Mat() = default;
  // Owned storage of `w` elements of `elemsize` bytes (contents undefined); empty when w <= 0.
  explicit Mat(int w, size_t elemsize = 4);
  // Wraps `data` (w elements of `elemsize` bytes) without copying and without taking ownership.
  Mat(int w, void* data, size_t elemsize = 4);
  Mat(const Mat& other);
  Mat(Mat&& other) noexcept;
  Mat& operator=(const Mat& other);
  Mat& operator=(Mat&& other) noexcept;
  ~Mat();

  // Replaces the contents by owned storage of `w` elements (contents undefined).
  void create(int w, size_t elemsize = 4);
  void release();
  // A deep copy with owned storage.
  Mat clone() const;
  void fill(float value);

  bool empty() const { return data_ == nullptr || w_ <= 0; }
  int dims() const { return empty() ? 0 : 1; }
  int w() const { return w_; }
  size_t elemsize() const { return elemsize_; }
  size_t total() const { return empty() ? 0 : static_cast<size_t>(w_); }
  void* data() const { return data_; }
  float* ptr() const { return static_cast<float*>(data_); }
  float& operator[](size_t i) const { return ptr()[i]; }
  // True when this matrix owns its storage and no other matrix shares it, so the storage may be
  // overwritten without anyone else seeing it.
  bool unique() const;

 private:
  void addref() const;

  void* data_ = nullptr;
  std::atomic<int>* refcount_ = nullptr;  // null for wrapped buffers
  void* block_ = nullptr;                 // the allocation holding the count and the elements
  size_t elemsize_ = 0;
  int w_ = 0;
};

}  // namespace kinolyt::nn
