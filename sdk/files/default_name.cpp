/*
 * makeDefaultName reads the current time, converts it to local fields with the reentrant
 * localtime_r, and passes them to defaultNameAt, which concatenates them after the prefix.
 */
#include "sdk/files/default_name.h"

namespace kinolyt {

std::string defaultNameAt(const std::tm& local) {
  std::string name = "motion";
  for (int value : {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec}) {
    name += std::to_string(value);
  }
  return name;
}

std::string makeDefaultName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return defaultNameAt(local);
}

}  // namespace kinolyt
