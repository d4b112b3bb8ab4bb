// Where the running program and a loaded library live.
#pragma once

#include <string>

namespace kinolyt::os {

// The full path of the host program's executable, or an empty text when it cannot be read.
std::string executablePath();

// The folder of the host program's executable, without a trailing separator.
std::string executableFolder();

// The folder of the shared object (or executable) that holds `address`, for example the address
// of one of a library's own functions; without a trailing separator, empty when unknown.
std::string moduleFolderOf(const void* address);

// `path` cut at its last '/', the separator excluded; "" when it has none.
std::string folderOf(const std::string& path);

}  // namespace kinolyt::os
