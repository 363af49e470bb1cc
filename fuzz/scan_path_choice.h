// Each fuzz target is built once for each scan path it checks: FUZZ_SCAN_PATH names the path.
#pragma once

#include "scan_path.h"

inline void UseTheFuzzedScanPath() { UseScanPath(TScanPath::FUZZ_SCAN_PATH); }
