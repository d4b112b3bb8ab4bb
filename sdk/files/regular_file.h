// Opening the files that the importers read: only a regular file (symbolic links followed) is
// opened. A FIFO, a device or a folder is refused as a file that cannot be opened, before the
// caller's thread could block on it (opening a FIFO waits for a writer) or a read could fail, also
// when it takes the name of a regular file while the file is being opened.
#pragma once

#include <fstream>
#include <string>

namespace kinolyt {

// Opens `file` on `path` for reading in binary mode when the path names a regular file. False
// when it does not, or when the file does not open.
bool openRegularFile(std::ifstream& file, const std::string& path);

}  // namespace kinolyt
