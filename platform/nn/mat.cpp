/*
 * Implements the reference-counted matrix. create puts an atomic count at the front of one
 * allocation, with the elements after it. Copies share that block by raising the count, and
 * release lowers the count and frees the block when it reaches zero. Wrapped buffers have no
 * count, so copying or releasing one only copies or clears the pointer.
 */
#include "platform/nn/mat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinolyt::nn {
namespace {

// The count sits before the elements; 16 bytes keep the elements aligned for vector loads and
// let the allocation take the allocator's ordinary (fast) path.
constexpr size_t kAlignment = 16;

}  // namespace

Mat::Mat(int w, size_t elemsize) { create(w, elemsize); }

Mat::Mat(int w, void* data, size_t elemsize) : data_(data), elemsize_(elemsize), w_(w) {
  // A null buffer or a width of zero or less gives an empty matrix rather than one with a width
  // but no data.
  if (data == nullptr || w <= 0) {
    data_ = nullptr;
    w_ = 0;
  }
}

Mat::Mat(const Mat& other)
    : data_(other.data_), refcount_(other.refcount_), block_(other.block_),
      elemsize_(other.elemsize_), w_(other.w_) {
  addref();
}

Mat::Mat(Mat&& other) noexcept
    : data_(other.data_), refcount_(other.refcount_), block_(other.block_),
      elemsize_(other.elemsize_), w_(other.w_) {
  other.data_ = nullptr;
  other.refcount_ = nullptr;
  other.block_ = nullptr;
  other.elemsize_ = 0;
  other.w_ = 0;
}

Mat& Mat::operator=(const Mat& other) {
  if (this == &other) return *this;
  // The count is raised before the old storage is released, so assigning a matrix that shares this
  // one's block never frees the block in between.
  other.addref();
  release();
  data_ = other.data_;
  refcount_ = other.refcount_;
  block_ = other.block_;
  elemsize_ = other.elemsize_;
  w_ = other.w_;
  return *this;
}

Mat& Mat::operator=(Mat&& other) noexcept {
  if (this == &other) return *this;
  // Releasing first and then swapping leaves the source empty, as the move constructor does.
  release();
  std::swap(data_, other.data_);
  std::swap(refcount_, other.refcount_);
  std::swap(block_, other.block_);
  std::swap(elemsize_, other.elemsize_);
  std::swap(w_, other.w_);
  return *this;
}

Mat::~Mat() { release(); }

void Mat::addref() const {
  if (refcount_ != nullptr) refcount_->fetch_add(1, std::memory_order_relaxed);
}

bool Mat::unique() const {
  return refcount_ != nullptr && refcount_->load(std::memory_order_acquire) == 1;
}

void Mat::create(int w, size_t elemsize) {
  release();
  if (w <= 0 || elemsize == 0) return;
  // Example: 100 floats take 16 + 400 = 416 bytes, with the elements starting 16 bytes into the
  // block.
  size_t bytes = kAlignment + static_cast<size_t>(w) * elemsize;
  block_ = ::operator new(bytes);
  refcount_ = new (block_) std::atomic<int>(1);
  data_ = static_cast<unsigned char*>(block_) + kAlignment;
  elemsize_ = elemsize;
  w_ = w;
}

void Mat::release() {
  // acq_rel makes the writes made through other copies visible before the last owner destroys the
  // count and frees the block.
  if (refcount_ != nullptr && refcount_->fetch_sub(1, std::memory_order_acq_rel) == 1) {
    refcount_->~atomic();
    ::operator delete(block_);
  }
  data_ = nullptr;
  refcount_ = nullptr;
  block_ = nullptr;
  elemsize_ = 0;
  w_ = 0;
}

Mat Mat::clone() const {
  Mat copy;
  if (empty()) return copy;
  copy.create(w_, elemsize_);
  std::memcpy(copy.data_, data_, static_cast<size_t>(w_) * elemsize_);
  return copy;
}

void Mat::fill(float value) {
  // Only float matrices are filled; others are left as they are.
  if (empty() || elemsize_ != sizeof(float)) return;
  std::fill_n(ptr(), w_, value);
}

}  // namespace kinolyt::nn
