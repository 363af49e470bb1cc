#include "memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_seam.h"
#include "sysutils.h"

namespace {

constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> ceiling{kUnknown};
// What the memory question keeps back; kUnknown for the address space is the toolkit's reserve.
std::atomic<std::size_t> memoryReserve{kMemoryReserve}, addressSpaceReserve{kUnknown};

// A small file of the system's, whole; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

std::optional<std::size_t> Number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The number after `key` on its line, in a file of "key value" lines such as /proc/meminfo or a
// group's memory.stat; a key that only begins another ("file" of "file_mapped") is not it.
std::optional<std::size_t> NumberAfter(const std::string& text, std::string_view key) {
  for (const std::string_view line : Split(text, '\n')) {
    if (!line.starts_with(key)) continue;
    const std::size_t digits = line.find_first_not_of(" \t", key.size());
    if (digits == key.size() || digits == std::string_view::npos) continue;
    return Number(line.substr(digits));
  }
  return std::nullopt;
}

std::optional<std::size_t> KilobytesAfter(const std::string& text, std::string_view key) {
  const auto kib = NumberAfter(text, key);
  return kib ? std::optional(*kib * 1024) : std::nullopt;
}

std::size_t Less(std::size_t limit, std::size_t used) { return limit > used ? limit - used : 0; }

std::size_t MemAvailable() {
  return KilobytesAfter(ReadSmallFile("/proc/meminfo"), "MemAvailable:").value_or(kUnknown);
}

std::size_t AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
  const auto mapped = KilobytesAfter(ReadSmallFile("/proc/self/status"), "VmSize:");
  return Less(limit.rlim_cur, mapped.value_or(0));
}

// A control-group hierarchy that accounts memory: where it is mounted, and which version it is.
struct THierarchy {
  std::string root, mountPoint;  // the mount's root within the hierarchy, and where it is seen
  bool unified;                  // v2, or else the v1 hierarchy of the memory controller
};

// The memory hierarchies mounted: the unified one (v2), and the v1 one of the memory controller.
std::vector<THierarchy> MemoryHierarchies() {
  std::vector<THierarchy> found;
  const std::string mounts = ReadSmallFile("/proc/self/mountinfo");
  for (const std::string_view line : Split(mounts, '\n')) {
    // id parent device root mount-point options [optional fields] - type source super-options
    const auto fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const std::string root(fields[3]), point(fields[4]);
    if (type == "cgroup2") {
      found.push_back({root, point, true});
    } else if (type == "cgroup") {
      const auto options = Split(dash[3], ',');
      if (std::find(options.begin(), options.end(), "memory") != options.end())
        found.push_back({root, point, false});
    }
  }
  return found;
}

// The usage of a group that its own memory.stat counts as free: the page cache of files, on
// both of the kernel's lists of file pages, inactive and active. When the group reaches its
// limit the kernel reclaims from both (the active list is aged onto the inactive one and taken
// from there), so the active cache of a file read twice is as free as the inactive cache of a
// file read once. These lists hold file pages only: anonymous memory, and shared memory and
// tmpfs, which the kernel keeps on the anonymous lists (it can only swap them), are not on them
// and stay used. So the "file" field, which counts shared memory too, is not what is wanted.
// Of the file pages, those mapped into some process are left out as well: the kernel takes them
// back last and they come back at the next touch, and the program's own code is among them. The
// fields hold the group and every group inside it, as its usage does: in v2 every field does,
// in v1 the ones named total_.
std::size_t ReclaimableCache(const std::string& stat, bool unified) {
  const auto field = [&](std::string_view key) {
    return NumberAfter(stat, unified ? key : "total_" + std::string(key)).value_or(0);
  };
  return Less(field("inactive_file") + field("active_file"),
              field(unified ? "file_mapped" : "mapped_file"));
}

}  // namespace

std::size_t ControlGroupsLeft(const std::string& mountPoint, const std::string& group,
                              bool unified) {
  const char* limitFile = unified ? "memory.max" : "memory.limit_in_bytes";
  const char* usageFile = unified ? "memory.current" : "memory.usage_in_bytes";
  std::string folder = mountPoint + group;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::size_t left = kUnknown;
  for (;;) {
    // "max", or no such file, is no limit.
    if (const auto limit = Number(ReadSmallFile(folder + "/" + limitFile))) {
      if (const auto usage = Number(ReadSmallFile(folder + "/" + usageFile))) {
        const std::size_t cache = ReclaimableCache(ReadSmallFile(folder + "/memory.stat"), unified);
        left = std::min(left, Less(*limit, Less(*usage, cache)));
      }
    }
    if (folder.size() <= mountPoint.size()) return left;
    folder.erase(folder.rfind('/'));
    if (folder.size() < mountPoint.size()) return left;
  }
}

namespace {

std::size_t ControlGroupLeft() {
  const auto hierarchies = MemoryHierarchies();
  if (hierarchies.empty()) return kUnknown;
  std::size_t left = kUnknown;
  // hierarchy-id:controllers:path; the unified hierarchy has id 0 and no controllers.
  const std::string groups = ReadSmallFile("/proc/self/cgroup");
  for (const std::string_view line : Split(groups, '\n')) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    const auto names = Split(controllers, ',');
    const bool unified = line.substr(0, first) == "0" && controllers.empty();
    const bool memory = std::find(names.begin(), names.end(), "memory") != names.end();
    if (!unified && !memory) continue;
    for (const THierarchy& hierarchy : hierarchies) {
      if (hierarchy.unified != unified) continue;
      std::string_view group = path;
      if (hierarchy.root != "/" && group.starts_with(hierarchy.root))
        group.remove_prefix(hierarchy.root.size());
      left = std::min(left, ControlGroupsLeft(hierarchy.mountPoint, std::string(group), unified));
    }
  }
  return left;
}

}  // namespace

// The reserves were measured on the window with a file of 1 GiB and 14.6 M lines, under prlimit
// --as at 1400 to 2100 MB and without a limit, reading /proc/PID/maps and /proc/PID/status
// before «весь текст», after it, and after painting while scrolling and when the out-of-memory
// box was shown and closed. What the program maps beyond the text and its line index:
// - the raster paint engine fills on a pool of threads, at most 8 (half the processors, 4 to 8:
//   7 "Thread (pooled)" on 15 processors); each maps a stack of the default size (8 MiB under
//   the usual stack limit) and a guard page, when a paint needs it and again after the pool let
//   it go. Where a stack could not be mapped, the toolkit said "QThread::start: Thread creation
//   error" and the window hung in a paint, waiting for a thread that never came: at 1480 MB,
//   where 1.3 MB were left after the text;
// - each thread that takes memory maps a malloc arena of 64 MiB while there are fewer arenas
//   than threads, and the arenas stay: the line store's readers (up to 8 threads) left 4 to 7,
//   which the paint threads then used. A thread can do without one (the window kept working
//   where none could be mapped), but where there is room the arenas take it first: with a
//   reserve of the stacks alone (160 MiB), at 1700 MB the readers' arenas took 256 MiB of what
//   the text had left, and 14 MB, less than two stacks, were left once the window had painted;
// - the window's and the box's backing stores (5 MB for a window of 1270 x 1010, 32 MB for a
//   full screen of 3840 x 2160) and 3 MB of heap and image plugins for the box.
// Without a limit that came to 577 MiB. The address space reserved is 8 threads, each with its
// stack and its arena, and 32 MiB of painting: 608 MiB under the usual stack limit. With it the
// file gives the box at 1400 to 2000 MB, the box shows and closes and the window goes on, and
// at 2100 MB the file is shown with 161 MiB left once the window has painted. Of memory itself
// painting used no more than 6 MB, the backing store and the box; the 32 MiB reserved are a
// full screen's backing store.
std::size_t AddressSpaceReserve() {
  constexpr std::size_t kThreads = 8, kGuard = 4096, kArena = std::size_t{64} << 20;
  std::size_t stack = std::size_t{8} << 20;
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &stack);
    ::pthread_attr_destroy(&attributes);
  }
  return kThreads * (stack + kGuard + kArena) + kMemoryReserve;
}

namespace {

std::mutex spareLock;
// Never destroyed, so that a piece can be kept as long as the program runs.
std::unique_ptr<TSpareMemory>& Spare() {
  static auto* spare = new std::unique_ptr<TSpareMemory>;
  return *spare;
}

}  // namespace

void KeepSpare(std::unique_ptr<TSpareMemory> spare) {
  {
    const std::scoped_lock lock(spareLock);
    Spare().swap(spare);
  }
  // The older piece is given back here, outside the lock.
}

std::unique_ptr<TSpareMemory> TakeSpare() {
  const std::scoped_lock lock(spareLock);
  return std::move(Spare());
}

void GiveBackSpare() { TakeSpare(); }

std::size_t MemoryLeft() {
  GiveBackSpare();
  return std::min(Less(std::min(MemAvailable(), ControlGroupLeft()), memoryReserve.load()),
                  ceiling.load());
}

std::size_t AvailableMemory() {
  // First, since it gives the spare back, whose address space then counts as free too.
  const std::size_t memory = MemoryLeft();
  const std::size_t kept = addressSpaceReserve;
  return std::min(memory,
                  Less(AddressSpaceLeft(), kept == kUnknown ? AddressSpaceReserve() : kept));
}

bool MemoryFits(std::size_t bytes) { return !AsksFirst(bytes) || bytes <= AvailableMemory(); }

void NeedMemory(std::size_t bytes) {
  if (!MemoryFits(bytes)) throw EOutOfMemory();
}

void SetMemoryReserve(std::size_t memory, std::size_t addressSpace) {
  memoryReserve = memory;
  addressSpaceReserve = addressSpace;
}

// glibc maps a new arena of 64 MiB of address space for a thread that finds the others busy, up to
// eight a processor, and keeps it: on a machine of 15 processors the window was seen with 8 to 19
// of them after a few commands, depending only on how its threads met. Under an address-space
// limit that is up to a gigabyte the memory question cannot foresee. Few threads here take memory
// (the toolkit's painters, the line store's readers), and none of them often.
void KeepFewHeapArenas(int most) {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, most);
#else
  (void)most;
#endif
}

void SetMemoryCeiling(std::size_t bytes) { ceiling = bytes; }
