// Numbers in fixed notation for text files, written the same in every process locale (a host
// with a comma decimal separator still writes a point). The results are those of printf's "%.Nf"
// in the C locale: correctly rounded from the exact binary value, ties to even, a negative zero
// or a negative value that rounds to zero keeps its minus sign ("-0.00").
#pragma once

#include <string>

namespace kinolyt {

// Room that appendFixed2 needs at most.
inline constexpr int kFixed2MaxChars = 48;

// Writes `value` with two decimals at `out` (no terminator) and returns the end. Fast for the
// finite values of a motion row; other values take the general path.
char* appendFixed2(char* out, float value);

// `value` with `decimals` digits after the point (0..17).
std::string fixedText(double value, int decimals);

}  // namespace kinolyt
