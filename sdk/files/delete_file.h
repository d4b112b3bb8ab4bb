// Deletes a file named by a narrow path in the system's ANSI code page; the outcome is not
// reported. On this platform a narrow path is the file's own name, the bytes that every narrow
// open of the SDK uses, so the file is removed by that name (a round trip through UTF-16 would
// name another file whenever the code page differs from the file system's encoding). Only files
// are removed, never folders.
#pragma once

#include <string>

namespace kinolyt {

void deleteFileAnsi(std::string path);

}  // namespace kinolyt
