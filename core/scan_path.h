// The ways the byte scans can look at a text: a byte at a time, 16 bytes at a time with SSE2, or
// 32 with AVX2. The scans take the widest way that the processor and the build have.
#pragma once

enum class TScanPath { Bytes, Sse2, Avx2 };

// The widest way that this processor and this build have.
TScanPath WidestScanPath();
// The way that the scans take.
TScanPath ScanPath();
// Makes the scans take `path` from now on, or the widest there is when that is narrower; a scan
// without AVX2 takes SSE2 in its place. Tests and fuzz targets reach every way on one machine so.
// Not to be called while a scan runs.
void UseScanPath(TScanPath path);
