// The process's resident memory as the kernel counts it, for rows that report their peak.
#pragma once

#include <fstream>
#include <string>

namespace korvane::bench {

// A /proc/self/status field in kB.
inline long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  long kb = 0;
  while (status >> name) {
    if (name == field) {
      status >> kb;
      return kb;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

// Restarts the peak resident size count (VmHWM) from the present size.
inline void resetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace korvane::bench
