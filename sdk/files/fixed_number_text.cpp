#include "sdk/files/fixed_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kinolyt {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* appendUnsigned(char* out, uint64_t n) {
  char digits[20];
  char* p = digits + sizeof digits;
  while (n >= 100) {
    const unsigned pair = static_cast<unsigned>(n % 100);
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  const size_t count = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, count);
  return out + count;
}

char* appendGeneral(char* out, double value, int decimals) {
  // to_chars with a precision formats as printf does in the C locale.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  const size_t count = result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0;
  std::memcpy(out, buffer, count);
  return out + count;
}

}  // namespace

char* appendFixed2(char* out, float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (!(magnitude < 1e13)) {
    // Infinity, NaN and long values (at most 39 digits before the point for a float).
    return appendGeneral(out, value, 2);
  }
  // A float has 24 significant bits, so magnitude * 100 is exact in a double. Adding and taking
  // away 2^52 rounds it to an integer in the default rounding mode (ties to even), as printf
  // rounds the exact decimal value.
  constexpr double kRound = 4503599627370496.0;
  const uint64_t hundredths = static_cast<uint64_t>((magnitude * 100.0 + kRound) - kRound);
  if (std::signbit(value)) *out++ = '-';
  const uint64_t whole = hundredths / 100;
  const unsigned cents = static_cast<unsigned>(hundredths % 100);
  if (whole < 10) {
    *out++ = static_cast<char>('0' + whole);
  } else if (whole < 100) {
    std::memcpy(out, kDigitPairs + 2 * whole, 2);
    out += 2;
  } else if (whole < 1000) {
    *out++ = static_cast<char>('0' + whole / 100);
    std::memcpy(out, kDigitPairs + 2 * (whole % 100), 2);
    out += 2;
  } else {
    out = appendUnsigned(out, whole);
  }
  *out++ = '.';
  std::memcpy(out, kDigitPairs + 2 * cents, 2);
  return out + 2;
}

std::string fixedText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 17) decimals = 17;
  char buffer[400];
  char* end = appendGeneral(buffer, value, decimals);
  return std::string(buffer, end);
}

}  // namespace kinolyt
