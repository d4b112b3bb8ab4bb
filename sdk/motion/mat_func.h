// MatFunc: the library's small dense row-major matrix of doubles. It carries quaternions (1 x 4
// rows, w x y z), joint arrays (n x 3 positions, n x 4 quaternions), rotation matrices, the
// gesture classifier's vectors and the byte strings of the packet field reader.
//
// A value type: every operation returns a new matrix and leaves its operands untouched. Nothing
// throws: misuse prints a fixed message on the console ("Error(MatFunc <operation>): <reason>")
// and yields a defined fallback, the empty matrix from the constructors, the byte codec and the
// operators on two matrices, a zero-filled result of the expected shape from the queries.
//
// A matrix whose construction was refused keeps the shape that was asked for but holds no data
// and has its empty flag set. Every operation treats such a matrix like the empty matrix: it
// never reads or writes elements that were not allocated.
//
// Up to kInlineCapacity elements (a quaternion, a 3 x 3 or 4 x 4 matrix) live inside the object,
// so the per-frame quaternion work allocates nothing; larger matrices use the heap.
#pragma once

#include <cstdint>
#include <span>

namespace kinolyt {

class MatFunc {
 public:
  static constexpr int kInlineCapacity = 16;

  // 0 x 0, empty, no message.
  MatFunc() noexcept {}
  // rows x cols of zeros; refused when rows or cols < 1 or the element count overflows.
  MatFunc(int rows, int cols);
  // n x 1 column of zeros.
  explicit MatFunc(int n);
  // rows x cols, every element = value.
  MatFunc(double value, int rows, int cols);
  // 1 x 4 row: a quaternion (w, x, y, z).
  MatFunc(double w, double x, double y, double z);
  // n x 3, row k = triple k (joint positions).
  MatFunc(const double (*triples)[3], int n);
  // n x 4, row k = quadruple k (joint quaternions).
  MatFunc(const double (*quadruples)[4], int n);
  // rows x cols from the first rows x cols values of the list; refused when the list is shorter.
  MatFunc(std::span<const double> list, int rows, int cols);
  // The previous form with 7 rows and 1 column (the classifier's seven-row selection).
  explicit MatFunc(std::span<const double> list);

  MatFunc(const MatFunc& other);
  MatFunc(MatFunc&& other) noexcept;
  MatFunc& operator=(const MatFunc& other);
  MatFunc& operator=(MatFunc&& other) noexcept;
  ~MatFunc();

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int size() const { return size_; }  // rows x cols as asked for
  bool empty() const { return empty_; }
  // The elements, row-major; nullptr when the matrix holds no data.
  const double* data() const { return data_; }
  double* data() { return data_; }

  // Element by linear index; a negative index counts from the end (one wrap). An index outside
  // the data (or any index into a matrix without data) reads 0.0 and writes to a scratch value.
  double& at(int index);
  double at(int index) const;

  // ---- Queries ----
  double Max() const;
  double Min() const;
  MatFunc argMax() const;  // 1 x 2 (row, column) of the first largest element
  MatFunc Exp() const;
  MatFunc transpose() const;
  MatFunc getrow(int row) const;
  // Gather: row m of the result is row trunc(indices[m]) of this matrix.
  MatFunc setrow(const MatFunc& indices) const;
  // 3 x 3 rotation matrix of the quaternion (w, x, y, z) held in the 4 elements (not normalised):
  // v_reference = Cbn * v_body.
  MatFunc Cbn() const;
  // 4 x 4 Hamilton product matrix of the quaternion q held in the 4 elements: for a 4 x 1 column
  // p, mode 1 gives M * p = p (x) q, any other mode M * p = q (x) p.
  MatFunc w_matrix_function(int mode) const;

  // ---- Big-endian fixed-point byte codec (n = bytes per value, 1..4 by design) ----
  MatFunc getBuff(int n) const;      // 1 x (size * n) byte values 0..255
  MatFunc getBuffBack(int n) const;  // 1 x trunc(size / n) decoded integers

  // ---- Copy-out; false (and nothing written) when refused ----
  bool toDouble(double* out, int n) const;            // first n elements
  bool toDouble(double (*out)[3], int n) const;       // columns 0..2 of rows 0..n-1
  bool toDouble(double (*out)[4], int n) const;       // columns 0..3 of rows 0..n-1
  bool toDouble(float* out, int n) const;             // first n elements, rounded to float
  bool toDouble(int32_t* out, int n) const;           // first n elements, truncated toward zero
  // Element k (k = 0..last - first) to buffer[first + k] as the low 8 bits of its truncation.
  bool toDouble(unsigned char* buffer, int first, int last) const;

 private:
  // A zero-filled rows x cols matrix when that shape is valid, otherwise the empty matrix; no
  // message (the fallback results of the queries).
  static MatFunc zerosOrEmpty(int rows, int cols);
  // Allocates rows x cols uninitialised elements; false (nothing held) when the shape is invalid
  // or memory is short.
  bool allocate(int rows, int cols);
  // A refused construction: keeps the shape asked for, holds no data, prints the message.
  void refuse(int rows, int cols);
  void release() noexcept;
  void copyFrom(const MatFunc& other);
  void takeFrom(MatFunc& other) noexcept;
  int dataCount() const { return data_ != nullptr ? size_ : 0; }

  int rows_ = 0;
  int cols_ = 0;
  int size_ = 0;
  bool empty_ = true;
  double* data_ = nullptr;  // inline_ or a heap block; nullptr when empty
  double inline_[kInlineCapacity];
};

// Element-wise sum and difference with the broadcasts of a single row or column; refused shapes
// print "Error(MatFunc +|-): ..." and give the empty matrix.
MatFunc operator+(const MatFunc& a, const MatFunc& b);
MatFunc operator-(const MatFunc& a, const MatFunc& b);
// Matrix product a.rows x b.cols; refused when a.cols != b.rows.
MatFunc operator*(const MatFunc& a, const MatFunc& b);
// Every element times / divided by s; shape and empty flag copied. Division by zero gives the
// floating-point infinities or NaN.
MatFunc operator*(const MatFunc& a, double s);
MatFunc operator/(const MatFunc& a, double s);

// Sum of the list, accumulated from 0.0 starting at the last element; 0.0 for an empty list.
double sumVector(std::span<const double> values);
// Element (i, j) of a * b: the sum over k = 0..a.cols-1 of a(i, k) * b(k, j), in that order from
// 0.0. Gives 0.0 when the operands do not hold the element.
double matMulKernel(const MatFunc& a, const MatFunc& b, int i, int j);

}  // namespace kinolyt
