#include "scan_path.h"

namespace {

TScanPath& Current() {
  static TScanPath path = WidestScanPath();
  return path;
}

}  // namespace

TScanPath WidestScanPath() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("popcnt"))
    return TScanPath::Avx2;
#endif
#if defined(__SSE2__)
  return TScanPath::Sse2;
#else
  return TScanPath::Bytes;
#endif
}

TScanPath ScanPath() { return Current(); }

void UseScanPath(TScanPath path) {
  const TScanPath widest = WidestScanPath();
  Current() = path < widest ? path : widest;
}
