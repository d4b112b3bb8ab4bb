/*
 * Implements MatFunc's storage, construction, queries, byte codec, copy-out and arithmetic. Every
 * element count passes validShape before it is multiplied in int, then allocate either places the
 * elements in the object's inline buffer or in a nothrow heap block. Construction that cannot
 * allocate goes through refuse, which keeps the asked shape with no data, so later calls see
 * dataCount() == 0 and never touch elements. Misuse is reported through report and answered with a
 * fallback value instead of an exception. The only state outside an object is a per-thread scratch
 * double that the writable at() hands out for bad indexes.
 */
#include "sdk/motion/mat_func.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/os/console.h"

namespace kinolyt {
namespace {

// Each message is printed unchanged by report; the operation named in it tells the reader which
// call refused.
constexpr const char* kShapeMessage = "Error(MatFunc()): 矩阵行列输入异常";
constexpr const char* kMaxEmptyMessage = "Error(MatFunc Max): 矩阵为空";
constexpr const char* kMinEmptyMessage = "Error(MatFunc Min): 矩阵为空";
constexpr const char* kArgMaxEmptyMessage = "Error(MatFunc argMax): 矩阵为空";
constexpr const char* kExpEmptyMessage = "Error(MatFunc Exp): 矩阵为空";
constexpr const char* kGetrowMessage = "Error(MatFunc getrow): 下标索引输入异常, 下标越界";
constexpr const char* kSetrowMessage = "Error(MatFunc setrow): 下标索引输入异常, 下标越界";
constexpr const char* kCbnMessage = "Error(MatFunc Cbn): 四元数向量长度不等于4";
constexpr const char* kWMatrixMessage = "Error(MatFunc w_matrix_function): 四元数向量长度异常";
constexpr const char* kGetBuffMessage = "Error(MatFunc getBuff): 输入字节数<=0";
constexpr const char* kGetBuffBackMessage = "Error(MatFunc getBuffBack): 输入字节数<=0";
constexpr const char* kToDoubleMessage = "Error(MatFunc toDouble): 输入长度越界";
constexpr const char* kPlusColsMessage = "Error(MatFunc +): 矩阵列不匹配";
constexpr const char* kPlusRowsMessage = "Error(MatFunc +): 矩阵行不匹配";
constexpr const char* kPlusShapeMessage = "Error(MatFunc +): 矩阵行列不匹配";
constexpr const char* kMinusColsMessage = "Error(MatFunc -): 矩阵列不匹配";
constexpr const char* kMinusRowsMessage = "Error(MatFunc -): 矩阵行不匹配";
constexpr const char* kMinusShapeMessage = "Error(MatFunc -): 矩阵行列不匹配";
constexpr const char* kProductMessage = "Error(MatFunc *): 矩阵维度异常";

// The widest codec field whose arithmetic fits 64 bits (F = 2^(8n-1), 2F = 2^(8n)).
constexpr int kMaxCodecBytes = 7;

// One line per refusal on the console, with the newline added here.
void report(const char* message) { os::consolePrintf("%s\n", message); }

// True when rows x cols is a shape a matrix can hold: both at least 1 and the element count
// representable as an int.
bool validShape(int rows, int cols) {
  // The product is taken in 64 bits so it cannot overflow before the comparison: 50000 x 50000 =
  // 2.5e9 exceeds INT_MAX and is rejected.
  return rows >= 1 && cols >= 1 &&
         static_cast<int64_t>(rows) * static_cast<int64_t>(cols) <= INT_MAX;
}

// Truncation toward zero that saturates at the 64-bit range (NaN gives 0), so out-of-range
// elements clamp as their mathematical value would.
int64_t truncToInt64(double v) {
  // The checks come before the cast because converting NaN or a double outside the int64 range is
  // undefined; 9223372036854775807.0 rounds to 2^63, so the >= test catches every value the cast
  // cannot hold.
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Same clamping for 32 bits: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN, NaN gives 0.
int32_t truncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Target of the writable at() for bad indexes; per-thread so concurrent callers do not share it,
// and reset to 0.0 on each bad access so a value written through an earlier bad reference is not
// read back.
thread_local double tScratch = 0.0;

}  // namespace

// ---- Storage ------------------------------------------------------------------------------------

bool MatFunc::allocate(int rows, int cols) {
  if (!validShape(rows, cols)) return false;
  const int count = rows * cols;
  double* block = inline_;
  // Up to 16 elements stay inline (a 4 x 4 fits); 5 x 4 = 20 goes to the heap, and a failed
  // nothrow new returns false instead of throwing.
  if (count > kInlineCapacity) {
    block = new (std::nothrow) double[static_cast<size_t>(count)];
    if (block == nullptr) return false;
  }
  // Fields change only after storage exists, so a failed allocate leaves the object as it was.
  rows_ = rows;
  cols_ = cols;
  size_ = count;
  empty_ = false;
  data_ = block;
  return true;
}

void MatFunc::refuse(int rows, int cols) {
  report(kShapeMessage);
  rows_ = rows;
  cols_ = cols;
  // Two ints always multiply exactly in 64 bits; a product outside int, e.g. 70000 x 70000, is
  // stored as size 0. Negative shapes keep their product, e.g. -1 x 5 gives -5, which is harmless
  // because dataCount() is 0 without data.
  const int64_t product = static_cast<int64_t>(rows) * static_cast<int64_t>(cols);
  size_ = (product >= INT_MIN && product <= INT_MAX) ? static_cast<int>(product) : 0;
  empty_ = true;
  data_ = nullptr;
}

void MatFunc::release() noexcept {
  // Only a heap block is freed; inline_ is part of the object. The shape is left for copyFrom or
  // takeFrom to overwrite.
  if (data_ != nullptr && data_ != inline_) delete[] data_;
  data_ = nullptr;
  empty_ = true;
}

void MatFunc::copyFrom(const MatFunc& other) {
  rows_ = other.rows_;
  cols_ = other.cols_;
  size_ = other.size_;
  empty_ = other.empty_;
  data_ = nullptr;
  // A source without data yields a copy without data that still carries the source's shape and
  // empty flag.
  if (other.data_ == nullptr) return;
  double* block = inline_;
  if (other.size_ > kInlineCapacity) {
    block = new (std::nothrow) double[static_cast<size_t>(other.size_)];
    if (block == nullptr) {
      // Out of memory: the copy keeps the shape but holds no data, like a refused construction.
      report(kShapeMessage);
      empty_ = true;
      return;
    }
  }
  std::memcpy(block, other.data_, sizeof(double) * static_cast<size_t>(other.size_));
  data_ = block;
}

void MatFunc::takeFrom(MatFunc& other) noexcept {
  rows_ = other.rows_;
  cols_ = other.cols_;
  size_ = other.size_;
  empty_ = other.empty_;
  // Inline elements live inside the source and cannot be taken, so they are copied into this
  // object's own buffer; a heap block changes owner instead.
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, sizeof(double) * static_cast<size_t>(other.size_));
    data_ = inline_;
  } else {
    data_ = other.data_;
  }
  // Leaving the source as a 0 x 0 empty matrix without data keeps its destructor from freeing the
  // block now owned here.
  other.data_ = nullptr;
  other.rows_ = other.cols_ = other.size_ = 0;
  other.empty_ = true;
}

// Unlike refuse, an invalid shape here gives the default 0 x 0 matrix and prints nothing.
MatFunc MatFunc::zerosOrEmpty(int rows, int cols) {
  MatFunc m;
  if (m.allocate(rows, cols)) std::memset(m.data_, 0, sizeof(double) * static_cast<size_t>(m.size_));
  return m;
}

// ---- Construction -------------------------------------------------------------------------------

MatFunc::MatFunc(int rows, int cols) : MatFunc(0.0, rows, cols) {}

// n < 1 is refused with the message and keeps the shape n x 1.
MatFunc::MatFunc(int n) : MatFunc(0.0, n, 1) {}

MatFunc::MatFunc(double value, int rows, int cols) {
  if (!allocate(rows, cols)) {
    refuse(rows, cols);
    return;
  }
  for (int i = 0; i < size_; ++i) data_[i] = value;
}

MatFunc::MatFunc(double w, double x, double y, double z) {
  // A 1 x 4 shape is always valid and inline, so the result of allocate is not checked.
  allocate(1, 4);
  data_[0] = w;
  data_[1] = x;
  data_[2] = y;
  data_[3] = z;
}

MatFunc::MatFunc(const double (*triples)[3], int n) {
  if (triples == nullptr || !allocate(n, 3)) {
    refuse(n, 3);
    return;
  }
  // A double[n][3] array is contiguous row-major, the same layout as the storage, so one copy
  // fills every row.
  std::memcpy(data_, triples, sizeof(double) * static_cast<size_t>(size_));
}

MatFunc::MatFunc(const double (*quadruples)[4], int n) {
  if (quadruples == nullptr || !allocate(n, 4)) {
    refuse(n, 4);
    return;
  }
  std::memcpy(data_, quadruples, sizeof(double) * static_cast<size_t>(size_));
}

MatFunc::MatFunc(std::span<const double> list, int rows, int cols) {
  // validShape runs first so the product converted to size_t is positive; a list of 5 values for 2
  // x 3 is refused, extra values are ignored.
  if (!validShape(rows, cols) ||
      list.size() < static_cast<size_t>(static_cast<int64_t>(rows) * cols) ||
      !allocate(rows, cols)) {
    refuse(rows, cols);
    return;
  }
  std::memcpy(data_, list.data(), sizeof(double) * static_cast<size_t>(size_));
}

// A list of fewer than seven values is refused.
MatFunc::MatFunc(std::span<const double> list) : MatFunc(list, 7, 1) {}

MatFunc::MatFunc(const MatFunc& other) { copyFrom(other); }

MatFunc::MatFunc(MatFunc&& other) noexcept { takeFrom(other); }

MatFunc& MatFunc::operator=(const MatFunc& other) {
  // Without the guard, release would free the storage that copyFrom then reads.
  if (this != &other) {
    release();
    copyFrom(other);
  }
  return *this;
}

MatFunc& MatFunc::operator=(MatFunc&& other) noexcept {
  if (this != &other) {
    release();
    takeFrom(other);
  }
  return *this;
}

MatFunc::~MatFunc() { release(); }

// ---- Element access -----------------------------------------------------------------------------

double& MatFunc::at(int index) {
  // One wrap only: with size 4, index -1 reads element 3, while -5 maps to -1 and is out of range.
  // The 64-bit sum avoids overflow for INT_MIN.
  const int64_t i = index < 0 ? static_cast<int64_t>(index) + size_ : index;
  if (i >= 0 && i < dataCount()) return data_[i];
  tScratch = 0.0;
  return tScratch;
}

double MatFunc::at(int index) const {
  const int64_t i = index < 0 ? static_cast<int64_t>(index) + size_ : index;
  return (i >= 0 && i < dataCount()) ? data_[i] : 0.0;
}

// ---- Queries ------------------------------------------------------------------------------------

double MatFunc::Max() const {
  if (empty_ || data_ == nullptr) {
    report(kMaxEmptyMessage);
    return 0.0;
  }
  // Strict comparison means a NaN after the first element never wins, while a NaN in element 0
  // stays the result.
  double best = data_[0];
  for (int i = 1; i < size_; ++i) {
    if (data_[i] > best) best = data_[i];
  }
  return best;
}

double MatFunc::Min() const {
  if (empty_ || data_ == nullptr) {
    report(kMinEmptyMessage);
    return 0.0;
  }
  double best = data_[0];
  for (int i = 1; i < size_; ++i) {
    if (data_[i] < best) best = data_[i];
  }
  return best;
}

MatFunc MatFunc::argMax() const {
  // Allocated before the check so the refused case still returns a 1 x 2 of zeros.
  MatFunc result = zerosOrEmpty(1, 2);
  if (empty_ || data_ == nullptr) {
    report(kArgMaxEmptyMessage);
    return result;
  }
  int bestRow = 0;
  int bestCol = 0;
  double best = data_[0];
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const double v = data_[r * cols_ + c];
      // Strict > keeps the first largest in row-major order: [1 3; 3 0] gives (0, 1).
      if (v > best) {
        best = v;
        bestRow = r;
        bestCol = c;
      }
    }
  }
  result.data_[0] = bestRow;
  result.data_[1] = bestCol;
  return result;
}

MatFunc MatFunc::Exp() const {
  if (empty_ || data_ == nullptr) {
    report(kExpEmptyMessage);
    // Zeros of this shape, or 0 x 0 when the shape is not valid, as for a default matrix.
    return zerosOrEmpty(rows_, cols_);
  }
  MatFunc result;
  if (!result.allocate(rows_, cols_)) return result;
  for (int i = 0; i < size_; ++i) result.data_[i] = std::exp(data_[i]);
  return result;
}

MatFunc MatFunc::transpose() const {
  MatFunc result;
  // No message here; a matrix without data gives the empty matrix.
  if (data_ == nullptr || !result.allocate(cols_, rows_)) return MatFunc();
  for (int r = 0; r < rows_; ++r) {
    // Element (r, c) goes to (c, r): in a 2 x 3, index 2 (row 0, column 2) lands at index 2 * 2 +
    // 0 = 4.
    for (int c = 0; c < cols_; ++c) result.data_[c * rows_ + r] = data_[r * cols_ + c];
  }
  return result;
}

MatFunc MatFunc::getrow(int row) const {
  // An out-of-range row gives a 1 x cols row of zeros and the message.
  if (data_ == nullptr || row < 0 || row >= rows_) {
    report(kGetrowMessage);
    return zerosOrEmpty(1, cols_);
  }
  MatFunc result;
  if (!result.allocate(1, cols_)) return result;
  std::memcpy(result.data_, data_ + static_cast<size_t>(row) * cols_,
              sizeof(double) * static_cast<size_t>(cols_));
  return result;
}

MatFunc MatFunc::setrow(const MatFunc& indices) const {
  const int k = indices.dataCount();
  // An index matrix without data has k = 0 and is refused; every index must lie in [0, rows).
  bool inRange = data_ != nullptr && k > 0;
  for (int m = 0; inRange && m < k; ++m) {
    const double index = indices.data_[m];
    inRange = index >= 0.0 && index < static_cast<double>(rows_);  // NaN is out of range
  }
  if (!inRange) {
    report(kSetrowMessage);
    return zerosOrEmpty(k, cols_);
  }
  MatFunc result;
  if (!result.allocate(k, cols_)) {
    report(kShapeMessage);
    return result;
  }
  for (int m = 0; m < k; ++m) {
    // Indexes are truncated here: 1.7 selects row 1.
    const int source = static_cast<int>(indices.data_[m]);
    std::memcpy(result.data_ + static_cast<size_t>(m) * cols_,
                data_ + static_cast<size_t>(source) * cols_,
                sizeof(double) * static_cast<size_t>(cols_));
  }
  return result;
}

MatFunc MatFunc::Cbn() const {
  // Only the element count is checked, so a 1 x 4 and a 4 x 1 both work.
  if (data_ == nullptr || size_ != 4) {
    report(kCbnMessage);
    return zerosOrEmpty(3, 3);
  }
  const double w = data_[0], x = data_[1], y = data_[2], z = data_[3];
  MatFunc r;
  // 3 x 3 is always valid and inline, so allocation cannot fail. Without normalisation, (1, 0, 0,
  // 0) gives the identity but (2, 0, 0, 0) gives four times it.
  r.allocate(3, 3);
  double* m = r.data_;
  m[0] = w * w + x * x - y * y - z * z;
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = w * w - x * x + y * y - z * z;
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = w * w - x * x - y * y + z * z;
  return r;
}

MatFunc MatFunc::w_matrix_function(int mode) const {
  if (data_ == nullptr || size_ != 4) {
    report(kWMatrixMessage);
    return zerosOrEmpty(4, 4);
  }
  const double w = data_[0], x = data_[1], y = data_[2], z = data_[3];
  MatFunc r;
  r.allocate(4, 4);
  double* m = r.data_;
  // Only mode 1 is singled out; every other value selects the left product. The identity
  // quaternion gives the 4 x 4 identity in both modes.
  if (mode == 1) {
    // M * p = p (x) q
    const double rows[16] = {w, -x, -y, -z, x, w, z, -y, y, -z, w, x, z, y, -x, w};
    std::memcpy(m, rows, sizeof rows);
  } else {
    // M * p = q (x) p
    const double rows[16] = {w, -x, -y, -z, x, w, -z, y, y, z, w, -x, z, -y, x, w};
    std::memcpy(m, rows, sizeof rows);
  }
  return r;
}

// ---- Byte codec ---------------------------------------------------------------------------------

MatFunc MatFunc::getBuff(int n) const {
  // At most 7 bytes so that 2F = 2^(8n) still fits in int64.
  if (n <= 0 || n > kMaxCodecBytes) {
    report(kGetBuffMessage);
    return MatFunc();
  }
  const int count = dataCount();
  const int64_t byteCount = static_cast<int64_t>(count) * n;
  MatFunc result;
  // A matrix without data asks for 1 x 0, which allocate rejects, so it returns empty with the
  // message.
  if (byteCount > INT_MAX || !result.allocate(1, static_cast<int>(byteCount))) {
    report(kShapeMessage);  // nothing to encode, or more bytes than a matrix can hold
    return MatFunc();
  }
  // For n = 2, F = 32768 and values clamp to [-32767, 32768]; -1 is stored as 65535, bytes 255,
  // 255, and 32768 as bytes 128, 0, most significant first.
  const int64_t f = int64_t{1} << (8 * n - 1);
  double* out = result.data_;
  for (int i = 0; i < count; ++i) {
    int64_t v = truncToInt64(data_[i]);
    if (v > f) v = f;
    if (v < 1 - f) v = 1 - f;
    const uint64_t u = static_cast<uint64_t>(v >= 0 ? v : v + 2 * f);
    for (int b = n - 1; b >= 0; --b) *out++ = static_cast<double>((u >> (8 * b)) & 0xFFu);
  }
  return result;
}

MatFunc MatFunc::getBuffBack(int n) const {
  if (n <= 0 || n > kMaxCodecBytes) {
    report(kGetBuffBackMessage);
    return MatFunc();
  }
  // Leftover elements that do not fill a group are dropped: 5 elements with n = 2 give 2 values.
  const int groups = dataCount() / n;
  MatFunc result;
  if (!result.allocate(1, groups)) {
    report(kShapeMessage);  // fewer elements than one group
    return MatFunc();
  }
  const int64_t f = int64_t{1} << (8 * n - 1);
  for (int g = 0; g < groups; ++g) {
    // Elements are not masked to 0..255; the sum wraps in 64 bits rather than overflowing.
    uint64_t s = 0;
    for (int k = 0; k < n; ++k) {
      const uint64_t e = static_cast<uint64_t>(truncToInt64(data_[g * n + k]));
      // The first element of a group lands in the most significant byte.
      s += e << (8 * (n - 1 - k));
    }
    int64_t value = static_cast<int64_t>(s);
    // Sums above F become negative: bytes 255, 255 give 65535 - 65536 = -1, while exactly F (128,
    // 0) stays 32768, matching the encoder's upper clamp.
    if (value > f) value -= 2 * f;
    result.data_[g] = static_cast<double>(value);
  }
  return result;
}

// ---- Copy-out -----------------------------------------------------------------------------------

bool MatFunc::toDouble(double* out, int n) const {
  // n <= 0 writes nothing and succeeds; without data any positive n is refused.
  if (n > dataCount()) {
    report(kToDoubleMessage);
    return false;
  }
  for (int i = 0; i < n; ++i) out[i] = data_[i];
  return true;
}

bool MatFunc::toDouble(double (*out)[3], int n) const {
  // Extra columns are skipped: an n x 4 matrix read as triples drops column 3.
  if (n > 0 && (data_ == nullptr || rows_ < n || cols_ < 3)) {
    report(kToDoubleMessage);
    return false;
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = data_[r * cols_ + c];
  }
  return true;
}

bool MatFunc::toDouble(double (*out)[4], int n) const {
  if (n > 0 && (data_ == nullptr || rows_ < n || cols_ < 4)) {
    report(kToDoubleMessage);
    return false;
  }
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < 4; ++c) out[r][c] = data_[r * cols_ + c];
  }
  return true;
}

bool MatFunc::toDouble(float* out, int n) const {
  if (n > dataCount()) {
    report(kToDoubleMessage);
    return false;
  }
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(data_[i]);
  return true;
}

bool MatFunc::toDouble(int32_t* out, int n) const {
  if (n > dataCount()) {
    report(kToDoubleMessage);
    return false;
  }
  // Out-of-range values clamp to the int32 limits and NaN writes 0.
  for (int i = 0; i < n; ++i) out[i] = truncToInt32(data_[i]);
  return true;
}

bool MatFunc::toDouble(unsigned char* buffer, int first, int last) const {
  // Elements 0..last-first are written, so first 10, last 12 copies elements 0..2 into
  // buffer[10..12]; last < first gives a negative span, writes nothing and returns true.
  const int64_t span = static_cast<int64_t>(last) - first;
  if (span >= dataCount()) {
    report(kToDoubleMessage);
    return false;
  }
  for (int64_t k = 0; k <= span; ++k) {
    // Only the low byte of the truncation is kept: -1 gives 255 and 256 gives 0.
    buffer[first + k] = static_cast<unsigned char>(static_cast<uint64_t>(truncToInt64(data_[k])) & 0xFFu);
  }
  return true;
}

// ---- Arithmetic ---------------------------------------------------------------------------------

namespace {

enum class AddOp { kPlus, kMinus };

// The operation is a template parameter so one broadcast routine serves both operators and keeps
// the order a op b.
template <AddOp op>
double apply(double a, double b) {
  if constexpr (op == AddOp::kPlus) {
    return a + b;
  } else {
    return a - b;
  }
}

template <AddOp op>
MatFunc broadcast(const MatFunc& a, const MatFunc& b) {
  const char* colsMessage = op == AddOp::kPlus ? kPlusColsMessage : kMinusColsMessage;
  const char* rowsMessage = op == AddOp::kPlus ? kPlusRowsMessage : kMinusRowsMessage;
  const char* shapeMessage = op == AddOp::kPlus ? kPlusShapeMessage : kMinusShapeMessage;
  if (a.data() == nullptr || b.data() == nullptr) {
    report(shapeMessage);
    return MatFunc();
  }
  const double* pa = a.data();
  const double* pb = b.data();
  const int ac = a.cols();
  const int bc = b.cols();
  if (a.rows() == b.rows() && ac == bc) {
    MatFunc r(a.rows(), ac);
    double* out = r.data();
    for (int i = 0; i < a.size(); ++i) out[i] = apply<op>(pa[i], pb[i]);
    return r;
  }
  // With equal rows, a single column is repeated across the other operand's columns: 3 x 1 + 3 x 4
  // adds a[i] to every element of row i.
  if (a.rows() == b.rows()) {
    if (ac == 1) {
      MatFunc r(b.rows(), bc);
      double* out = r.data();
      for (int i = 0; i < b.rows(); ++i) {
        for (int j = 0; j < bc; ++j) out[i * bc + j] = apply<op>(pa[i], pb[i * bc + j]);
      }
      return r;
    }
    if (bc == 1) {
      MatFunc r(a.rows(), ac);
      double* out = r.data();
      for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < ac; ++j) out[i * ac + j] = apply<op>(pa[i * ac + j], pb[i]);
      }
      return r;
    }
    report(colsMessage);
    return MatFunc();
  }
  // With equal columns, a single row is repeated down the other operand; when both differ in rows
  // and columns, even a 1 x 1 operand is refused.
  if (ac == bc) {
    if (a.rows() != 1 && b.rows() == 1) {
      MatFunc r(a.rows(), ac);
      double* out = r.data();
      for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < ac; ++j) out[i * ac + j] = apply<op>(pa[i * ac + j], pb[j]);
      }
      return r;
    }
    if (a.rows() == 1) {
      MatFunc r(b.rows(), bc);
      double* out = r.data();
      for (int i = 0; i < b.rows(); ++i) {
        for (int j = 0; j < bc; ++j) out[i * bc + j] = apply<op>(pa[j], pb[i * bc + j]);
      }
      return r;
    }
    report(rowsMessage);
    return MatFunc();
  }
  report(shapeMessage);
  return MatFunc();
}

// The product's inner loop on raw row-major storage.
inline double productElement(const double* a, int aCols, const double* b, int bCols, int i, int j) {
  // Terms are added for k ascending from 0.0, the same order operator* and matMulKernel use, so
  // both give identical results.
  double sum = 0.0;
  for (int k = 0; k < aCols; ++k) sum += a[i * aCols + k] * b[k * bCols + j];
  return sum;
}

}  // namespace

MatFunc operator+(const MatFunc& a, const MatFunc& b) { return broadcast<AddOp::kPlus>(a, b); }

MatFunc operator-(const MatFunc& a, const MatFunc& b) { return broadcast<AddOp::kMinus>(a, b); }

MatFunc operator*(const MatFunc& a, const MatFunc& b) {
  // Inner sizes must agree: 2 x 3 times 3 x 4 gives 2 x 4.
  if (a.data() == nullptr || b.data() == nullptr || a.cols() != b.rows()) {
    report(kProductMessage);
    return MatFunc();
  }
  MatFunc r(a.rows(), b.cols());  // prints the shape message when the product is too large
  // The product's shape can still be too large for an int count, and then the empty matrix is
  // returned.
  if (r.data() == nullptr) return MatFunc();
  double* out = r.data();
  const int n = b.cols();
  for (int i = 0; i < a.rows(); ++i) {
    for (int j = 0; j < n; ++j) out[i * n + j] = productElement(a.data(), a.cols(), b.data(), n, i, j);
  }
  return r;
}

MatFunc operator*(const MatFunc& a, double s) {
  // The copy carries shape and empty flag; without data the loop is skipped.
  MatFunc r(a);
  if (double* p = r.data()) {
    for (int i = 0; i < r.size(); ++i) p[i] *= s;
  }
  return r;
}

MatFunc operator/(const MatFunc& a, double s) {
  MatFunc r(a);
  if (double* p = r.data()) {
    for (int i = 0; i < r.size(); ++i) p[i] /= s;
  }
  return r;
}

double sumVector(std::span<const double> values) {
  double sum = 0.0;
  // Testing i-- > 0 checks before decrementing, so an empty span runs no iterations and size_t
  // never wraps.
  for (size_t i = values.size(); i-- > 0;) sum += values[i];
  return sum;
}

double matMulKernel(const MatFunc& a, const MatFunc& b, int i, int j) {
  // Unlike operator*, a bad shape or index prints nothing and yields 0.0.
  if (a.data() == nullptr || b.data() == nullptr || a.cols() != b.rows() || i < 0 ||
      i >= a.rows() || j < 0 || j >= b.cols()) {
    return 0.0;
  }
  return productElement(a.data(), a.cols(), b.data(), b.cols(), i, j);
}

}  // namespace kinolyt
