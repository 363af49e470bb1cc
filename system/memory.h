// The memory that the program can still get, from the system's own accounts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The memory that the program can still get, in bytes: the least of
// - what the system could give without swapping (MemAvailable), and what the limits of the
//   program's control groups leave (ControlGroupsLeft), less kMemoryReserve, and
// - what the address-space limit leaves (RLIMIT_AS less the size already mapped), less
//   AddressSpaceReserve();
// the largest size when none of them can be told. Asked before a large block is taken: with
// overcommitted memory the taking itself would succeed, and the program be killed once it used
// the block. The reserves are what the window's toolkit needs beyond the text to go on painting
// and to show and close the out-of-memory box; a program without a window sets its own. Both
// this and MemoryLeft give the spare memory back before they measure, so that it counts as free.
std::size_t AvailableMemory();
inline constexpr std::size_t kMemoryReserve = std::size_t{32} << 20;
std::size_t AddressSpaceReserve();
// The memory alone, without the address-space limit: what the system and the control groups
// leave, less the memory reserve.
std::size_t MemoryLeft();
// Makes AvailableMemory keep back `memory` and `addressSpace` in place of the toolkit's reserves.
void SetMemoryReserve(std::size_t memory, std::size_t addressSpace);

// Memory that the program keeps once it is done with it, so that the next use of about its size
// finds the pages in memory instead of the system's setting up new ones for it. At most one
// piece is kept, and it stays in memory: the system counts it as used, the memory questions above
// as free, since they give it back before they measure. (Pages lent to the system instead, with
// MADV_FREE, stay on its lists of page cache once they are written again, where the questions
// would count the text read into them as free.) Thread-safe.
class TSpareMemory {
 public:
  TSpareMemory() = default;
  TSpareMemory(const TSpareMemory&) = delete;
  TSpareMemory& operator=(const TSpareMemory&) = delete;
  virtual ~TSpareMemory() = default;
};
// Keeps `spare` in place of the piece kept before, which is given back.
void KeepSpare(std::unique_ptr<TSpareMemory> spare);
// The piece kept, which is no longer kept; null when there is none.
std::unique_ptr<TSpareMemory> TakeSpare();
// Gives the piece kept back to the system.
void GiveBackSpare();

// The memory rule, which every place that takes a large block follows: a block of more than
// kAskAbove bytes is taken only once the memory question above says that it fits; smaller ones
// are taken without asking, since the question costs more than they risk.
inline constexpr std::size_t kAskAbove = std::size_t{64} << 20;
// Whether a block of `bytes` is one the question is asked for.
constexpr bool AsksFirst(std::size_t bytes) { return bytes > kAskAbove; }
// Whether a block of `bytes` may be taken.
bool MemoryFits(std::size_t bytes);
// Raises EOutOfMemory when a block of `bytes` may not be taken.
void NeedMemory(std::size_t bytes);

// What the limits of the control group `group`, in the hierarchy mounted at `mountPoint`, and of
// each group above it leave: the least over the groups of the limit (v2 memory.max, v1
// memory.limit_in_bytes) less the usage (memory.current, memory.usage_in_bytes), where the page
// cache that the kernel can take back counts as free (memory.stat: the file pages on its
// inactive and active lists, less those mapped). The largest size when no group has a limit.
std::size_t ControlGroupsLeft(const std::string& mountPoint, const std::string& group,
                              bool unified);

// Keeps the heap to `most` arenas however many threads take memory, so that the address space
// the program maps stays what the memory question counts on.
void KeepFewHeapArenas(int most);
