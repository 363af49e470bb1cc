// The address space this process has mapped, as the system counts it against RLIMIT_AS.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

inline std::size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}
