/*
 * Tests MatFunc, a row-major matrix of doubles that reports bad input by printing one error line
 * and returning a fallback instead of throwing. The construction and access tests check the shape
 * rules, the value semantics of copies and moves, and the index wrap. The query, refusal and
 * arithmetic tests check each operation's result and its fallback, with broadcasting compared
 * against a small reference. The copy-out and codec tests check conversion into C arrays and the
 * byte encoding. Each printed line is captured with ConsoleCapture, and refused3x4 gives a matrix
 * with a shape but no data, which every operation must treat as empty.
 */
#include "sdk/motion/mat_func.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

// The exact line, newline included, printed whenever the constructor refuses a shape. Decoding
// that yields no whole group prints it too.
const std::string kShapeMessage = "Error(MatFunc()): 矩阵行列输入异常\n";

// Copies the data in row-major order. Null data gives an empty vector, so refused and empty
// matrices both compare as {}.
std::vector<double> elements(const MatFunc& m) {
  if (m.data() == nullptr) return {};
  return std::vector<double>(m.data(), m.data() + m.size());
}

// Flattens the rows in order. The column count comes from the first row, so the rows must be
// non-empty and of equal length.
MatFunc fromRows(const std::vector<std::vector<double>>& rows) {
  std::vector<double> flat;
  for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
  return MatFunc(flat, static_cast<int>(rows.size()), static_cast<int>(rows.front().size()));
}

// A matrix whose construction was refused but which keeps a usable-looking 3 x 4 shape.
MatFunc refused3x4() {
  // Five values for twelve places: the constructor refuses them and prints kShapeMessage, yet rows
  // and cols stay 3 and 4.
  const std::vector<double> tooShort(5, 1.0);
  return MatFunc(tooShort, 3, 4);
}

// A truly empty result is 0 × 0 with no data, unlike a refused matrix, which keeps its shape.
void expectEmptyMatrix(const MatFunc& m) {
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.rows(), 0);
  EXPECT_EQ(m.cols(), 0);
  EXPECT_EQ(m.data(), nullptr);
}

// ---- Construction -------------------------------------------------------------------------------

TEST(MatFuncConstruction, ShapesAndRefusals) {
  const double triples[2][3] = {{1, 2, 3}, {4, 5, 6}};
  const double quads[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  const std::vector<double> list = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::function<MatFunc()> make;
    bool refused;
    int rows, cols;
    std::vector<double> values;  // expected elements when accepted
  };
  // Refused cases keep the requested shape, even a negative or overflowing one: 65536 × 65536 is
  // 2^32 elements, more than int holds, and still reports 65536 × 65536. The single-list
  // constructor makes a 7 × 1 column from the first seven values, so the eight-value list gives
  // 1..7 and a six-value span is refused.
  const std::vector<Case> cases = {
      {"default", [] { return MatFunc(); }, false, 0, 0, {}},
      {"rows x cols", [] { return MatFunc(2, 3); }, false, 2, 3, {0, 0, 0, 0, 0, 0}},
      {"column", [] { return MatFunc(3); }, false, 3, 1, {0, 0, 0}},
      {"filled", [] { return MatFunc(2.5, 1, 2); }, false, 1, 2, {2.5, 2.5}},
      {"quaternion", [] { return MatFunc(1.0, 2.0, 3.0, 4.0); }, false, 1, 4, {1, 2, 3, 4}},
      {"triples", [&] { return MatFunc(triples, 2); }, false, 2, 3, {1, 2, 3, 4, 5, 6}},
      {"quadruples", [&] { return MatFunc(quads, 2); }, false, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"list", [&] { return MatFunc(list, 2, 3); }, false, 2, 3, {1, 2, 3, 4, 5, 6}},
      {"list of seven", [&] { return MatFunc(list); }, false, 7, 1, {1, 2, 3, 4, 5, 6, 7}},
      {"larger than inline", [] { return MatFunc(1.0, 5, 5); }, false, 5, 5,
       std::vector<double>(25, 1.0)},
      {"zero rows", [] { return MatFunc(0, 3); }, true, 0, 3, {}},
      {"negative cols", [] { return MatFunc(2, -3); }, true, 2, -3, {}},
      {"both negative", [] { return MatFunc(-2, -3); }, true, -2, -3, {}},
      {"zero column", [] { return MatFunc(0); }, true, 0, 1, {}},
      {"filled zero", [] { return MatFunc(1.0, 0, 0); }, true, 0, 0, {}},
      {"element count overflows", [] { return MatFunc(65536, 65536); }, true, 65536, 65536, {}},
      {"overflow filled", [] { return MatFunc(1.0, INT_MAX, 2); }, true, INT_MAX, 2, {}},
      {"no triples", [&] { return MatFunc(triples, 0); }, true, 0, 3, {}},
      {"null triples", [] { return MatFunc(static_cast<const double(*)[3]>(nullptr), 2); }, true, 2, 3, {}},
      {"no quadruples", [&] { return MatFunc(quads, -1); }, true, -1, 4, {}},
      {"list too short", [&] { return MatFunc(list, 3, 3); }, true, 3, 3, {}},
      {"list too short for seven", [&] { return MatFunc(std::span<const double>(list.data(), 6)); },
       true, 7, 1, {}},
  };
  // Each case gets its own capture, so the message check sees only that construction.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConsoleCapture console;
    MatFunc m = c.make();
    EXPECT_EQ(m.rows(), c.rows);
    EXPECT_EQ(m.cols(), c.cols);
    if (c.refused) {
      // Keeps the shape asked for, holds nothing.
      EXPECT_TRUE(m.empty());
      EXPECT_EQ(m.data(), nullptr);
      EXPECT_EQ(console.text(), kShapeMessage);
    } else {
      EXPECT_EQ(console.text(), "");
      // Only the default 0 × 0 matrix is accepted as empty; every other accepted shape holds rows
      // × cols elements.
      EXPECT_EQ(m.empty(), c.rows == 0);
      EXPECT_EQ(m.size(), c.rows * c.cols);
      EXPECT_EQ(elements(m), c.values);
    }
  }
}

// Copy construction, copy assignment, move construction and move assignment must each give a value
// that later writes to the other matrix do not reach, for both storage kinds.
TEST(MatFuncConstruction, CopiesAndMovesAreIndependentValues) {
  for (int n : {2, 10}) {  // inline storage and heap storage
    SCOPED_TRACE(n);
    MatFunc a(1.0, n, 4);
    MatFunc b(a);
    b.at(0) = 7.0;
    EXPECT_EQ(a.at(0), 1.0);
    MatFunc c;
    c = b;
    c.at(1) = 9.0;
    EXPECT_EQ(b.at(1), 1.0);
    MatFunc d(std::move(c));
    EXPECT_EQ(d.rows(), n);
    EXPECT_EQ(d.at(0), 7.0);
    EXPECT_EQ(d.at(1), 9.0);
    MatFunc e;
    e = std::move(d);
    EXPECT_EQ(elements(e).size(), static_cast<size_t>(4 * n));
    EXPECT_EQ(e.at(1), 9.0);
    MatFunc& alias = e;
    e = alias;  // self-assignment keeps the value
    EXPECT_EQ(e.at(1), 9.0);
  }
  // A copy of a refused matrix is refused the same way.
  test::ConsoleCapture console;
  // The copy keeps 3 × 4 and null data rather than allocating twelve zeros.
  MatFunc r = refused3x4();
  MatFunc copy(r);
  EXPECT_EQ(copy.rows(), 3);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.data(), nullptr);
}

// A negative index i reads element size + i, wrapping once: for size 4, -1 is element 3 and -4 is
// element 0, while -5 becomes -1 and lies outside.
TEST(MatFuncAccess, NegativeIndexWrapsOnceAndOutsideTheDataReadsZero) {
  MatFunc q(1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(q.at(-1), 4.0);
  EXPECT_EQ(q.at(-4), 1.0);
  q.at(-2) = 30.0;
  EXPECT_EQ(q.at(2), 30.0);
  // Outside the data nothing is read or written.
  const MatFunc& cq = q;
  EXPECT_EQ(cq.at(4), 0.0);
  EXPECT_EQ(cq.at(-5), 0.0);
  // A write past the end goes nowhere, so the four elements are unchanged.
  q.at(4) = 5.0;
  EXPECT_EQ(elements(q), (std::vector<double>{1, 2, 30, 4}));
  test::ConsoleCapture console;
  MatFunc r = refused3x4();
  EXPECT_EQ(static_cast<const MatFunc&>(r).at(0), 0.0);
  // Writing through at on a refused matrix does not create its data.
  r.at(0) = 1.0;
  EXPECT_EQ(r.data(), nullptr);
}

// ---- Queries ------------------------------------------------------------------------------------

TEST(MatFuncQueries, MaxMinArgMaxExpTranspose) {
  // argMax returns a 1 × 2 matrix of (row, column) for the first largest value in row-major order:
  // here the 5 at (0, 1) comes before the 5 at (1, 0).
  const MatFunc m = fromRows({{1, 5}, {5, 2}});
  EXPECT_EQ(m.Max(), 5.0);
  EXPECT_EQ(m.Min(), 1.0);
  EXPECT_EQ(elements(m.argMax()), (std::vector<double>{0, 1}));  // first of the tie
  EXPECT_EQ(elements(MatFunc(3.0, 2, 3).argMax()), (std::vector<double>{0, 0}));
  // With all values negative it still finds -1 at (1, 0), so the search does not start from a zero
  // threshold.
  EXPECT_EQ(elements(fromRows({{-3, -2}, {-1, -9}}).argMax()), (std::vector<double>{1, 0}));

  // Exp applies e^x to each element and keeps the shape.
  const MatFunc e = fromRows({{0, 1, -1}}).Exp();
  ASSERT_EQ(e.rows(), 1);
  ASSERT_EQ(e.cols(), 3);
  EXPECT_DOUBLE_EQ(e.at(0), 1.0);
  EXPECT_DOUBLE_EQ(e.at(1), std::exp(1.0));
  EXPECT_DOUBLE_EQ(e.at(2), std::exp(-1.0));

  const MatFunc t = fromRows({{1, 2, 3}, {4, 5, 6}}).transpose();
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t.cols(), 2);
  // Transposing 2 × 3 gives 3 × 2, whose row-major data reads down the original columns.
  EXPECT_EQ(elements(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
}

TEST(MatFuncQueries, GetrowAndSetrowGather) {
  const MatFunc m = fromRows({{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}});
  EXPECT_EQ(elements(m.getrow(1)), (std::vector<double>{10, 11, 12, 13}));
  // setrow gathers the rows named by the index matrix, in its order, one row per index element:
  // indices 2 then 0 give row 2 followed by row 0.
  const MatFunc g = m.setrow(fromRows({{2, 0}}));
  EXPECT_EQ(g.rows(), 2);
  EXPECT_EQ(elements(g), (std::vector<double>{20, 21, 22, 23, 0, 1, 2, 3}));
  // Indices are truncated toward zero; a 7 x 1 selection as the classifier makes it.
  const std::vector<double> seven = {2.9, 0, 1, 1, 0, 2, 0.5};
  // 2.9 and 0.5 truncate to 2 and 0, and the result has as many rows as the selection has
  // elements.
  const MatFunc s = m.setrow(MatFunc(seven));
  ASSERT_EQ(s.rows(), 7);
  EXPECT_EQ(s.getrow(0).at(0), 20.0);
  EXPECT_EQ(s.getrow(6).at(0), 0.0);
}

TEST(MatFuncQueries, RotationMatrixMatchesQuaternionRotation) {
  // v_ref = Cbn * v_body must equal q (x) v (x) conj(q), computed here from the Hamilton product.
  auto hamilton = [](const double a[4], const double b[4], double out[4]) {
    out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
  };
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  // A random unit q and a pure vector v: Cbn times v must equal q ⊗ v ⊗ conj(q) within 1e-12.
  for (int trial = 0; trial < 50; ++trial) {
    double q[4] = {normal(rng), normal(rng), normal(rng), normal(rng)};
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= norm;
    const double v[4] = {0, normal(rng), normal(rng), normal(rng)};
    const double conj[4] = {q[0], -q[1], -q[2], -q[3]};
    double tmp[4], rotated[4];
    hamilton(q, v, tmp);
    hamilton(tmp, conj, rotated);

    const MatFunc c = MatFunc(q[0], q[1], q[2], q[3]).Cbn();
    const double column[3] = {v[1], v[2], v[3]};
    // v as a 3 × 1 column, so the product is 3 × 3 times 3 × 1.
    const MatFunc out = c * MatFunc(std::span<const double>(column, 3), 3, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.at(k), rotated[k + 1], 1e-12);

    // The product matrices: mode 1 gives p (x) q, any other mode q (x) p.
    const double p[4] = {normal(rng), normal(rng), normal(rng), normal(rng)};
    // p is not normalised, so the product matrices are checked for quaternions of any length.
    const MatFunc pColumn(std::span<const double>(p, 4), 4, 1);
    double pq[4], qp[4];
    hamilton(p, q, pq);
    hamilton(q, p, qp);
    const MatFunc right = MatFunc(q[0], q[1], q[2], q[3]).w_matrix_function(1) * pColumn;
    const MatFunc left = MatFunc(q[0], q[1], q[2], q[3]).w_matrix_function(0) * pColumn;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(right.at(k), pq[k], 1e-12);
      EXPECT_NEAR(left.at(k), qp[k], 1e-12);
    }
  }
  // Not normalised: a quaternion of length 2 scales the matrix by 4.
  EXPECT_EQ(elements(MatFunc(2.0, 0.0, 0.0, 0.0).Cbn()),
            (std::vector<double>{4, 0, 0, 0, 4, 0, 0, 0, 4}));
  // Only the element count is tested: a 4 x 1 column is a quaternion too.
  const std::vector<double> column = {1, 0, 0, 0};
  EXPECT_EQ(elements(MatFunc(column, 4, 1).Cbn()), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// ---- Refusals -----------------------------------------------------------------------------------

TEST(MatFuncRefusals, EachRefusedOperationPrintsItsMessageAndReturnsItsFallback) {
  const MatFunc m34 = fromRows({{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}});
  const MatFunc m23(1.0, 2, 3);
  const MatFunc none;
  struct Case {
    const char* name;
    std::function<MatFunc()> run;
    std::string message;
    int rows, cols;  // the fallback's shape; 0 x 0 is the empty matrix
  };
  // Each fallback is zero-filled in the shape the operation would give: getrow 1 × cols, setrow
  // one row per index, Cbn 3 × 3, w_matrix_function 4 × 4, argMax 1 × 2. Exp of an empty matrix,
  // the byte codec and the binary operators fall back to 0 × 0. setrow refuses -0.5 although
  // truncation would make it 0, and the whole 2 × 4 result is zeros, valid index 1 included.
  const std::vector<Case> cases = {
      {"getrow past the end", [&] { return m34.getrow(3); },
       "Error(MatFunc getrow): 下标索引输入异常, 下标越界", 1, 4},
      {"getrow negative", [&] { return m34.getrow(-1); },
       "Error(MatFunc getrow): 下标索引输入异常, 下标越界", 1, 4},
      {"setrow past the end", [&] { return m34.setrow(MatFunc(3.0, 1, 1)); },
       "Error(MatFunc setrow): 下标索引输入异常, 下标越界", 1, 4},
      {"setrow negative", [&] { return m34.setrow(fromRows({{1, -0.5}})); },
       "Error(MatFunc setrow): 下标索引输入异常, 下标越界", 2, 4},
      {"setrow NaN", [&] { return m34.setrow(MatFunc(std::nan(""), 1, 1)); },
       "Error(MatFunc setrow): 下标索引输入异常, 下标越界", 1, 4},
      {"Cbn of 2 x 3", [&] { return m23.Cbn(); }, "Error(MatFunc Cbn): 四元数向量长度不等于4", 3, 3},
      {"w_matrix of 2 x 3", [&] { return m23.w_matrix_function(1); },
       "Error(MatFunc w_matrix_function): 四元数向量长度异常", 4, 4},
      {"argMax empty", [&] { return none.argMax(); }, "Error(MatFunc argMax): 矩阵为空", 1, 2},
      {"Exp empty", [&] { return none.Exp(); }, "Error(MatFunc Exp): 矩阵为空", 0, 0},
      {"getBuff zero", [&] { return m34.getBuff(0); }, "Error(MatFunc getBuff): 输入字节数<=0", 0, 0},
      {"getBuffBack negative", [&] { return m34.getBuffBack(-2); },
       "Error(MatFunc getBuffBack): 输入字节数<=0", 0, 0},
      {"plus columns", [&] { return fromRows({{1, 2}, {3, 4}}) + m23; },
       "Error(MatFunc +): 矩阵列不匹配", 0, 0},
      {"product", [&] { return m34 * m23; }, "Error(MatFunc *): 矩阵维度异常", 0, 0},
  };
  // Each case must print exactly one line, and its result must be all zeros in the fallback shape.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConsoleCapture console;
    const MatFunc result = c.run();
    EXPECT_EQ(console.text(), c.message + "\n");
    EXPECT_EQ(result.rows(), c.rows);
    EXPECT_EQ(result.cols(), c.cols);
    EXPECT_EQ(elements(result), std::vector<double>(static_cast<size_t>(c.rows * c.cols), 0.0));
  }
  test::ConsoleCapture console;
  // Max and Min of an empty matrix each return 0 and print one line, in call order.
  EXPECT_EQ(none.Max(), 0.0);
  EXPECT_EQ(none.Min(), 0.0);
  EXPECT_EQ(console.text(), "Error(MatFunc Max): 矩阵为空\nError(MatFunc Min): 矩阵为空\n");
}

TEST(MatFuncRefusals, RefusedMatrixActsAsEmptyInEveryOperation) {
  // Under AddressSanitizer any read of the missing data would stop this test.
  test::ConsoleCapture console;
  const MatFunc r = refused3x4();
  const MatFunc ok(1.0, 3, 4);
  const MatFunc q(1.0, 0.0, 0.0, 0.0);
  const std::vector<double> four = {1, 0, 0, 0};
  // Three values for a 2 × 2 shape are refused, but the size is still 4. That passes the
  // quaternion length check of Cbn and w_matrix_function, so both must give zero fallbacks without
  // reading data.
  const MatFunc refusedQuat(std::span<const double>(four.data(), 3), 2, 2);  // size 4, no data
  // Drops the construction messages, so the checks below see only the operations' own lines.
  console.clear();

  EXPECT_EQ(r.Max(), 0.0);
  EXPECT_EQ(r.Min(), 0.0);
  EXPECT_EQ(elements(r.argMax()), (std::vector<double>{0, 0}));
  // Exp keeps the 3 × 4 shape and returns twelve zeros, while transpose gives an empty matrix.
  EXPECT_EQ(elements(r.Exp()), std::vector<double>(12, 0.0));
  EXPECT_TRUE(r.transpose().empty());
  EXPECT_EQ(elements(r.getrow(0)), std::vector<double>(4, 0.0));
  EXPECT_EQ(elements(r.setrow(MatFunc(1.0, 1, 1))), std::vector<double>(4, 0.0));
  EXPECT_EQ(elements(ok.setrow(r)), std::vector<double>{});  // no indices to gather
  EXPECT_EQ(elements(refusedQuat.Cbn()), std::vector<double>(9, 0.0));
  EXPECT_EQ(elements(refusedQuat.w_matrix_function(0)), std::vector<double>(16, 0.0));
  expectEmptyMatrix(r.getBuff(1));
  expectEmptyMatrix(r.getBuffBack(1));
  // A binary operator with a refused operand returns the 0 × 0 empty matrix. Scaling and division
  // by a scalar keep the shape with null data instead.
  expectEmptyMatrix(r + ok);
  expectEmptyMatrix(ok - r);
  expectEmptyMatrix(r * ok.transpose());
  expectEmptyMatrix(q * r);
  const MatFunc scaled = r * 2.0;
  EXPECT_EQ(scaled.rows(), 3);
  EXPECT_TRUE(scaled.empty());
  EXPECT_EQ(scaled.data(), nullptr);
  EXPECT_EQ((r / 0.0).data(), nullptr);
  double out[12] = {};
  EXPECT_FALSE(r.toDouble(out, 1));
  double out3[3][3] = {};
  EXPECT_FALSE(r.toDouble(out3, 1));
  unsigned char bytes[4] = {};
  EXPECT_FALSE(r.toDouble(bytes, 0, 0));
  EXPECT_EQ(matMulKernel(r, ok.transpose(), 0, 0), 0.0);

  const std::string text = console.text();
  // Each message must appear somewhere in the captured text; order and repeats are not checked.
  for (const char* message :
       {"Error(MatFunc Max): 矩阵为空", "Error(MatFunc argMax): 矩阵为空", "Error(MatFunc Exp): 矩阵为空",
        "Error(MatFunc getrow)", "Error(MatFunc setrow)", "Error(MatFunc Cbn)",
        "Error(MatFunc w_matrix_function)", "Error(MatFunc +): 矩阵行列不匹配",
        "Error(MatFunc -): 矩阵行列不匹配", "Error(MatFunc *): 矩阵维度异常",
        "Error(MatFunc toDouble): 输入长度越界"}) {
    EXPECT_NE(text.find(message), std::string::npos) << message;
  }
}

// ---- Arithmetic ---------------------------------------------------------------------------------

// Reference broadcasting: a single row or column of one operand stands for every row or column.
double broadcastElement(const MatFunc& m, int i, int j) {
  // Row 0 is used for every row of a one-row operand, and column 0 for every column of a
  // one-column operand. Which shape pairs are allowed at all is decided by the table, not here.
  return m.data()[(m.rows() == 1 ? 0 : i) * m.cols() + (m.cols() == 1 ? 0 : j)];
}

TEST(MatFuncArithmetic, BroadcastingTable) {
  // Values step by 1.5 from 1 or from 100, so every element differs and a wrong index shows up.
  auto counting = [](int rows, int cols, double start) {
    std::vector<double> v;
    for (int i = 0; i < rows * cols; ++i) v.push_back(start + i * 1.5);
    return MatFunc(v, rows, cols);
  };
  struct Case {
    int ar, ac, br, bc;
    int rows, cols;        // result shape; 0 when refused
    const char* refusal;   // message suffix when refused
  };
  // Operands combine only when one dimension matches and the other is equal or is 1 on one side: 3
  // × 1 with 3 × 4 uses the column for every column. 4 × 1 with 1 × 4 matches in neither dimension
  // and is refused. The refusal suffix names the mismatch: equal rows with columns 2 and 4 give
  // the column message, and equal columns with rows 2 and 3 give the row message.
  const std::vector<Case> cases = {
      {3, 4, 3, 4, 3, 4, nullptr},           // same shape
      {3, 1, 3, 4, 3, 4, nullptr},           // column to every column
      {3, 4, 3, 1, 3, 4, nullptr},
      {1, 4, 3, 4, 3, 4, nullptr},           // row against each row
      {3, 4, 1, 4, 3, 4, nullptr},
      {1, 1, 1, 4, 1, 4, nullptr},           // same rows, A a single column
      {4, 1, 1, 1, 4, 1, nullptr},           // same cols, B a single row
      {1, 4, 1, 4, 1, 4, nullptr},
      {3, 2, 3, 4, 0, 0, "矩阵列不匹配"},
      {2, 4, 3, 4, 0, 0, "矩阵行不匹配"},
      {2, 1, 3, 1, 0, 0, "矩阵行不匹配"},
      {2, 3, 3, 2, 0, 0, "矩阵行列不匹配"},
      {4, 1, 1, 4, 0, 0, "矩阵行列不匹配"},  // no outer broadcast
      {1, 4, 3, 1, 0, 0, "矩阵行列不匹配"},
  };
  for (const Case& c : cases) {
    for (char op : {'+', '-'}) {
      SCOPED_TRACE(testing::Message() << c.ar << "x" << c.ac << " " << op << " " << c.br << "x"
                                      << c.bc);
      const MatFunc a = counting(c.ar, c.ac, 1.0);
      const MatFunc b = counting(c.br, c.bc, 100.0);
      test::ConsoleCapture console;
      const MatFunc r = op == '+' ? a + b : a - b;
      if (c.refusal != nullptr) {
        expectEmptyMatrix(r);
        // The refusal line is the operator character followed by the case's suffix.
        EXPECT_EQ(console.text(), std::string("Error(MatFunc ") + op + "): " + c.refusal + "\n");
        continue;
      }
      EXPECT_EQ(console.text(), "");
      ASSERT_EQ(r.rows(), c.rows);
      ASSERT_EQ(r.cols(), c.cols);
      for (int i = 0; i < c.rows; ++i) {
        for (int j = 0; j < c.cols; ++j) {
          const double x = broadcastElement(a, i, j), y = broadcastElement(b, i, j);
          EXPECT_EQ(r.data()[i * c.cols + j], op == '+' ? x + y : x - y) << i << "," << j;
        }
      }
    }
  }
}

TEST(MatFuncArithmetic, ProductScalarsAndSums) {
  const MatFunc a = fromRows({{1, 2, 3}, {4, 5, 6}});
  const MatFunc b = fromRows({{7, 8}, {9, 10}, {11, 12}});
  // The product is 2 × 2; element (1, 0) is 4·7 + 5·9 + 6·11 = 139.
  const MatFunc p = a * b;
  EXPECT_EQ(p.rows(), 2);
  EXPECT_EQ(p.cols(), 2);
  EXPECT_EQ(elements(p), (std::vector<double>{58, 64, 139, 154}));
  // matMulKernel computes the single product element at (row, column); row 2 lies outside the
  // two-row result, so it gives 0.
  EXPECT_EQ(matMulKernel(a, b, 1, 0), 139.0);
  EXPECT_EQ(matMulKernel(a, b, 2, 0), 0.0);  // outside the product

  // A large product (heap storage) against the identity.
  std::vector<double> big(20 * 4);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<double>(i);
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Twenty rows of four exceed inline storage, and multiplying by the 4 × 4 identity must return
  // the data unchanged.
  EXPECT_EQ(elements(MatFunc(big, 20, 4) * MatFunc(identity, 4, 4)), big);

  EXPECT_EQ(elements(a * 2.0), (std::vector<double>{2, 4, 6, 8, 10, 12}));
  EXPECT_EQ(elements(a / 2.0), (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3}));
  // Division follows IEEE rules: 1/0 is +inf, -1/0 is -inf and 0/0 is NaN.
  const MatFunc byZero = fromRows({{1, -1, 0}}) / 0.0;
  EXPECT_EQ(byZero.at(0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(byZero.at(1), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(byZero.at(2)));
  const MatFunc none;
  EXPECT_TRUE((none * 3.0).empty());

  // Accumulated from the last element: 1 survives here, while a forward sum would lose it.
  EXPECT_EQ(sumVector(std::vector<double>{1.0, 1e16, -1e16}), 1.0);
  // Summed from the back, -1e16 + 1e16 is 0 and adding 1 gives 1. Summed from the front, 1 + 1e16
  // rounds to 1e16, because doubles there are 2 apart. An empty vector sums to 0.
  EXPECT_EQ(sumVector(std::vector<double>{}), 0.0);
}

// ---- Copy-out -----------------------------------------------------------------------------------

TEST(MatFuncCopyOut, CopiesOrRefusesWithoutWriting) {
  const MatFunc m = fromRows({{1.7, -2.7, 3, 4}, {5, 6, 7, 8}});
  test::ConsoleCapture console;

  // Asking for more elements than the matrix holds returns false and leaves the destination
  // untouched: here five from a four-element quaternion.
  float f5[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(MatFunc(1.0, 2.0, 3.0, 4.0).toDouble(f5, 5));
  EXPECT_EQ(f5[0], 9.0f);
  float f3[3];
  EXPECT_TRUE(m.toDouble(f3, 3));
  EXPECT_EQ(f3[1], -2.7f);

  int32_t i3[3];
  // Conversion to int32 truncates toward zero.
  EXPECT_TRUE(m.toDouble(i3, 3));
  EXPECT_EQ(i3[0], 1);
  EXPECT_EQ(i3[1], -2);  // truncated toward zero

  double d8[8];
  EXPECT_TRUE(m.toDouble(d8, 8));
  EXPECT_EQ(d8[7], 8.0);
  EXPECT_FALSE(m.toDouble(d8, 9));

  double v3[2][3] = {{0}};
  // For rows of three, each destination row takes the first three columns of a matrix row, so
  // v3[1][2] is row 1's 7. Asking for more rows than the matrix has is refused.
  EXPECT_TRUE(m.toDouble(v3, 2));
  EXPECT_EQ(v3[1][2], 7.0);
  EXPECT_FALSE(m.toDouble(v3, 3));  // only two rows
  double q4[2][4] = {{0}};
  EXPECT_TRUE(m.toDouble(q4, 2));
  EXPECT_EQ(q4[1][3], 8.0);
  // A three-column matrix cannot fill rows of four, and the refusal writes nothing.
  double q4Narrow[1][4] = {{-1, -1, -1, -1}};
  EXPECT_FALSE(fromRows({{1, 2, 3}}).toDouble(q4Narrow, 1));  // three columns
  EXPECT_EQ(q4Narrow[0][0], -1.0);

  unsigned char bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const MatFunc codes = fromRows({{255, 256, -1, 7.9}});
  // The two numbers bound destination indices inclusively: 1..4 writes bytes[1] to bytes[4] from
  // the four elements. Each keeps the low 8 bits of its truncated value: 255 → 0xFF, 256 → 0x00,
  // -1 → 0xFF, 7.9 → 7. Bytes outside the span keep 0xEE.
  EXPECT_TRUE(codes.toDouble(bytes, 1, 4));
  EXPECT_EQ(bytes[0], 0xEE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0x00);  // low 8 bits
  EXPECT_EQ(bytes[3], 0xFF);
  EXPECT_EQ(bytes[4], 0x07);
  EXPECT_EQ(bytes[5], 0xEE);
  EXPECT_FALSE(codes.toDouble(bytes, 0, 4));  // five elements asked of four

  const std::string refusal = "Error(MatFunc toDouble): 输入长度越界\n";
  std::string expected;
  // Five refusals above, each printing the same line.
  for (int i = 0; i < 5; ++i) expected += refusal;
  EXPECT_EQ(console.text(), expected);
}

// ---- Byte codec ---------------------------------------------------------------------------------

// Independent encoder: the value as two's complement modulo 2^(8n), most significant byte first.
std::vector<double> twosComplementBytes(int64_t v, int n) {
  // Keeps the low 8n bits of v, which is its n-byte two's complement, and emits the bytes from the
  // most significant down.
  const uint64_t modulus = uint64_t{1} << (8 * n);
  const uint64_t u = static_cast<uint64_t>(v) & (modulus - 1);
  std::vector<double> bytes;
  for (int b = n - 1; b >= 0; --b) bytes.push_back(static_cast<double>((u >> (8 * b)) & 0xFF));
  return bytes;
}

TEST(MatFuncCodec, WholeRangeRoundTripsForOneAndTwoBytes) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    // F = 2^(8n-1). Every value from 1 - F to F must encode to the reference bytes and decode
    // back: 256 values for one byte, 65536 for two. getBuff writes n bytes per element into one
    // row, so the encoded row is n times as long.
    const int64_t f = int64_t{1} << (8 * n - 1);
    std::vector<double> values;
    std::vector<double> expectedBytes;
    for (int64_t v = 1 - f; v <= f; ++v) {
      values.push_back(static_cast<double>(v));
      const auto bytes = twosComplementBytes(v, n);
      expectedBytes.insert(expectedBytes.end(), bytes.begin(), bytes.end());
    }
    const MatFunc m(values, 1, static_cast<int>(values.size()));
    const MatFunc encoded = m.getBuff(n);
    ASSERT_EQ(encoded.cols(), static_cast<int>(values.size()) * n);
    EXPECT_EQ(elements(encoded), expectedBytes);
    EXPECT_EQ(elements(encoded.getBuffBack(n)), values);
  }
}

TEST(MatFuncCodec, BoundariesForThreeAndFourBytes) {
  for (int n : {3, 4}) {
    SCOPED_TRACE(n);
    const int64_t f = int64_t{1} << (8 * n - 1);
    // For three and four bytes only the ends of the range and the values around zero are checked;
    // F itself is included and round-trips as +F.
    const std::vector<double> inRange = {static_cast<double>(1 - f), static_cast<double>(2 - f),
                                         -1, 0, 1, static_cast<double>(f - 1),
                                         static_cast<double>(f)};
    std::vector<double> expectedBytes;
    for (double v : inRange) {
      const auto bytes = twosComplementBytes(static_cast<int64_t>(v), n);
      expectedBytes.insert(expectedBytes.end(), bytes.begin(), bytes.end());
    }
    const MatFunc m(inRange, 1, static_cast<int>(inRange.size()));
    EXPECT_EQ(elements(m.getBuff(n)), expectedBytes);
    EXPECT_EQ(elements(m.getBuff(n).getBuffBack(n)), inRange);

    // Outside the range: clamped to F above and to 1 - F below (not -F).
    const std::vector<double> outside = {static_cast<double>(f + 1), static_cast<double>(-f), 1e300,
                                         -1e300};
    const std::vector<double> clamped = {static_cast<double>(f), static_cast<double>(1 - f),
                                         static_cast<double>(f), static_cast<double>(1 - f)};
    EXPECT_EQ(elements(MatFunc(outside, 1, 4).getBuff(n).getBuffBack(n)), clamped);
  }
}

TEST(MatFuncCodec, DescribedByteExamples) {
  // With one byte F is 128. 200 clamps to 128, encoded 0x80, and -200 clamps to -127, encoded
  // 0x81. 3.9 and -3.9 truncate to 3 and -3, the latter encoded 0xFD.
  const std::vector<double> values = {200, -200, 128, -128, 3.9, -3.9};
  EXPECT_EQ(elements(MatFunc(values, 1, 6).getBuff(1)),
            (std::vector<double>{0x80, 0x81, 0x80, 0x81, 0x03, 0xFD}));
  struct Case {
    std::vector<double> bytes;
    int n;
    std::vector<double> decoded;
  };
  // Decoding reads 0x80 followed by zeros as +F, not -F: 0x80 0x00 gives 32768, and 0x80 0x01
  // gives -32767.
  const std::vector<Case> cases = {
      {{0x80, 0x00}, 2, {32768}},
      {{0xFF, 0xFF}, 2, {-1}},
      {{0x7F, 0xFF}, 2, {32767}},
      {{0x80, 0x01}, 2, {-32767}},
      {{0x00, 0x00, 0x01, 0x00, 0xAA, 0xBB}, 4, {256}},  // trailing elements ignored
      {{0xFF, 0xFF, 0xFF, 0xFE}, 4, {-2}},
      {{0x01, 0x02, 0x03}, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const MatFunc decoded = MatFunc(c.bytes, 1, static_cast<int>(c.bytes.size())).getBuffBack(c.n);
    EXPECT_EQ(decoded.rows(), 1);
    EXPECT_EQ(elements(decoded), c.decoded);
  }
  // Fewer elements than one group: nothing to decode.
  test::ConsoleCapture console;
  // Three elements make no group of four, so decoding prints kShapeMessage and returns the 0 × 0
  // empty matrix.
  expectEmptyMatrix(MatFunc(1.0, 1, 3).getBuffBack(4));
  EXPECT_EQ(console.text(), kShapeMessage);
}

}  // namespace
}  // namespace kinolyt
