// Numbers of the BVH text: two-decimal row values and the OFFSET and frame time texts, checked
// against the C library's printf in the C locale, ties, negative zeros and values beyond the fast
// path included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "sdk/files/fixed_number_text.h"

namespace kinolyt {
namespace {

std::string printed(const char* format, double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string fixed2(float value) {
  char buffer[kFixed2MaxChars];
  return std::string(buffer, appendFixed2(buffer, value));
}

TEST(BvhNumberText, TwoDecimalsAsPrintfWritesThem) {
  const float cases[] = {0.0f, -0.0f, 0.125f, 0.375f, -0.625f, 0.875f, 2.5f, 0.005f, -0.004f, -0.005f, 0.994999f,
                         0.995f, 9.995f, 99.995f, -179.995f, 180.0f, 1e-30f, -1e-30f, 123456.789f, 1e14f, 9.99e14f,
                         1e15f, -3e20f, std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float v : cases) EXPECT_EQ(fixed2(v), printed("%.2f", v)) << v;
  EXPECT_EQ(fixed2(-0.0f), "-0.00");
  EXPECT_EQ(fixed2(-0.001f), "-0.00");
  EXPECT_EQ(fixed2(0.125f), "0.12");  // an exact tie rounds to even
  EXPECT_EQ(fixed2(std::nanf("")).substr(fixed2(std::nanf("")).size() - 3), "nan");

  std::mt19937 random(20240305);
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 200000; ++i) {
    const float a = angle(random);
    ASSERT_EQ(fixed2(a), printed("%.2f", a)) << a;
    float any;
    const uint32_t pattern = bits(random);
    std::memcpy(&any, &pattern, sizeof any);
    if (std::isnan(any)) continue;
    ASSERT_EQ(fixed2(any), printed("%.2f", any)) << any;
  }
  // Every multiple of 1/8 below 1000: the exact ties of two decimals.
  for (int k = -8000; k <= 8000; ++k) ASSERT_EQ(fixed2(k / 8.0f), printed("%.2f", k / 8.0f)) << k;
}

TEST(BvhNumberText, OffsetsAndFrameTime) {
  const double cases[] = {0.0, -0.0, 2.0, -12.34565, 0.00005, 0.00015, 1.0 / 60, 1.0 / 120, 1e300, -1e-300};
  for (double v : cases) {
    EXPECT_EQ(fixedText(v, 4), printed("%.4f", v)) << v;
    EXPECT_EQ(fixedText(v, 6), printed("%f", v)) << v;
  }
  EXPECT_EQ(fixedText(1.0 / 60, 6), "0.016667");
  EXPECT_EQ(fixedText(-0.0, 4), "-0.0000");
}

}  // namespace
}  // namespace kinolyt
