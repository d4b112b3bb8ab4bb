// The benchmarks' view of this process's memory: a field of /proc/self/status in bytes ("VmRSS:"
// the resident set now, "VmHWM:" its high-water mark), and the high-water mark reset to the
// resident set now, so that the peak of one run can be read after it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kinolyt::bench {

inline long long processStatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0) return std::atoll(line.c_str() + n) * 1024LL;  // kB
  return 0;
}

inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace kinolyt::bench
