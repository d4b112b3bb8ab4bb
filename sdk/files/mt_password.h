// The access password of text motion imports. The setting KINOLYT_MT_PASSWORD (environment)
// replaces the built-in password when it is set and not empty; it is read at every check.
#pragma once

namespace kinolyt {

inline constexpr char kBuiltInMtPassword[] = "quorexBNW19970824zt";

// True when `password` has the same length and bytes as the password in force. The comparison
// runs over the whole text whatever the first difference; nullptr never matches.
bool mtPasswordMatches(const char* password);

}  // namespace kinolyt
