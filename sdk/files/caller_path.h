// Paths that callers hand to the import and export tasks: narrow texts in the system's ANSI code
// page, or UTF-8 when the caller's pathIsUtf8 argument is 1. The conversion from UTF-8 belongs to
// the C interface's code-page layer, which installs it here when the library loads; until then
// (and in programs that link this folder alone) UTF-8 passes unchanged, as the ANSI code page of
// this platform is UTF-8 by default.
#pragma once

#include <string>

namespace kinolyt {

using Utf8ToAnsiConversion = std::string (*)(const char* utf8);
void setUtf8ToAnsiConversion(Utf8ToAnsiConversion conversion);

// A copy of `path` (empty for nullptr), converted from UTF-8 when pathIsUtf8 is 1.
std::string callerPath(const char* path, int pathIsUtf8);

// Whether a caller's path names no file: empty, or nothing but blanks (spaces; a blank is the
// same byte in UTF-8 and the ANSI code page). False for nullptr, which callers refuse on their own.
bool blankPath(const char* path);

}  // namespace kinolyt
