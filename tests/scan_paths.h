// Running a check on every scan path that this processor has.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "scan_path.h"

// Runs check once for each path, widest first, and leaves the widest in use.
inline void OnEveryScanPath(const std::function<void()>& check) {
  const TScanPath widest = WidestScanPath();
  const std::pair<TScanPath, const char*> paths[] = {
      {TScanPath::Avx2, "AVX2"}, {TScanPath::Sse2, "SSE2"}, {TScanPath::Bytes, "byte by byte"}};
  for (const auto& [path, name] : paths) {
    if (path > widest) continue;
    UseScanPath(path);
    SCOPED_TRACE(testing::Message() << "scan path " << name);
    check();
  }
  UseScanPath(widest);
}
