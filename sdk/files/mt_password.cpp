/*
 * Checks a given text against the text motion import password: the environment setting when set
 * and non-empty, otherwise the built-in one. The comparison always scans the longer length, so
 * time does not depend on where the texts first differ.
 */
#include "sdk/files/mt_password.h"

#include <cstdlib>
#include <cstring>

namespace kinolyt {

bool mtPasswordMatches(const char* password) {
  if (password == nullptr) return false;
  const char* setting = std::getenv("KINOLYT_MT_PASSWORD");
  const char* expected = setting != nullptr && setting[0] != '\0' ? setting : kBuiltInMtPassword;
  const size_t givenLength = std::strlen(password);
  const size_t expectedLength = std::strlen(expected);
  const size_t length = givenLength > expectedLength ? givenLength : expectedLength;
  // A length mismatch alone fails the check. Bytes past the shorter text compare as 0, so "ab"
  // against "abc" fails on both the lengths and the extra 'c'.
  unsigned difference = givenLength != expectedLength ? 1u : 0u;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char a = i < givenLength ? static_cast<unsigned char>(password[i]) : 0;
    const unsigned char b = i < expectedLength ? static_cast<unsigned char>(expected[i]) : 0;
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

}  // namespace kinolyt
