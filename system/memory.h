// The memory that the program can still get, from the system's own accounts.
#pragma once

#include <cstddef>

// The memory that the program can still get, in bytes: the least of
// - what the system could give without swapping (MemAvailable),
// - what the limit of the program's control group leaves, and of each group above it (cgroup v2
//   memory.max less memory.current, v1 memory.limit_in_bytes less memory.usage_in_bytes; of the
//   usage, the inactive file cache that the system would take back first counts as free),
// - what the address-space limit leaves (RLIMIT_AS less the size already mapped);
// the largest size when none of them can be told. Asked before a large block is taken: with
// overcommitted memory the taking itself would succeed, and the program be killed once it used
// the block.
std::size_t AvailableMemory();
// Smaller blocks are taken without asking: the question costs more than they risk.
inline constexpr std::size_t kAskAbove = std::size_t{64} << 20;

// Tests make memory scarce through this: AvailableMemory then gives no more than `bytes`. The
// largest size lifts the ceiling again.
void SetMemoryCeiling(std::size_t bytes);
