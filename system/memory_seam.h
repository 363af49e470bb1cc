// What tests make of the memory the program can get: not for the program itself.
#pragma once

#include <cstddef>

// Makes memory scarce: AvailableMemory then gives no more than `bytes`. The largest size lifts
// the ceiling again.
void SetMemoryCeiling(std::size_t bytes);
