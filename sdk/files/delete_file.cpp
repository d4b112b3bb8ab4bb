/*
 * Passes the narrow path unchanged to unlink, which removes that directory entry.
 */
#include "sdk/files/delete_file.h"

#include <unistd.h>

namespace kinolyt {

void deleteFileAnsi(std::string path) {
  ::unlink(path.c_str());
}

}  // namespace kinolyt
