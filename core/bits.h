// Counting the set bits of a 64-bit mask, for the scans that look at text 64 bytes at a time.
#pragma once

#include <bit>
#include <cstdint>

// The number of set bits. Without the POPCNT instruction (not in the baseline x86-64 target)
// std::popcount becomes a library call; the few shifts and adds here stay inline.
constexpr int CountBits(std::uint64_t x) {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
#endif
}
