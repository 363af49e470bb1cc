// The memory that the program can still get, under each kind of limit, measured in a child
// process that the limit holds.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "mapped_bytes.h"
#include "memory.h"
#include "test_groups.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = 1 << 20;

// Forks a child, lets `entered` act on it while it waits, then the child runs `before` and
// tells AvailableMemory. Nothing when the child failed.
std::optional<std::size_t> MeasureInChild(const std::function<void()>& before,
                                          const std::function<bool(pid_t)>& entered) {
  int go[2], answer[2];
  if (pipe(go) != 0 || pipe(answer) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    char byte = 0;
    if (read(go[0], &byte, 1) != 1 || byte != 'g') _exit(1);
    before();
    const std::size_t available = AvailableMemory();
    _exit(write(answer[1], &available, sizeof available) == sizeof available ? 0 : 1);
  }
  close(go[0]);
  close(answer[1]);
  const bool ready = pid > 0 && entered(pid);
  (void)!write(go[1], ready ? "g" : "x", 1);
  close(go[1]);
  std::size_t available = 0;
  const bool told = read(answer[0], &available, sizeof available) == sizeof available;
  close(answer[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (!ready || !told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return available;
}

// Takes `bytes` of fresh memory and writes every page of it, so that the group is charged.
void Use(std::size_t bytes) {
  volatile char* kept = new char[bytes];
  for (std::size_t i = 0; i < bytes; i += 4096) kept[i] = 1;
}

// 128 MiB of address space, mapped and written, kept as the spare memory.
class TMappedSpare final : public TSpareMemory {
 public:
  TMappedSpare()
      : block_(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
    if (block_ == MAP_FAILED) _exit(1);
    std::memset(block_, 1, kSize);
  }
  ~TMappedSpare() override { munmap(block_, kSize); }

 private:
  static constexpr std::size_t kSize = 128 * kMiB;
  void* block_;
};

// What is mapped counts as used, but for the spare memory, which the question gives back.
TEST(AvailableMemoryTest, AnAddressSpaceLimitLeavesWhatIsNotMappedYet) {
  for (const bool spare : {false, true}) {
    SCOPED_TRACE(spare ? "with 128 MiB kept as the spare" : "with no spare");
    const auto available = MeasureInChild(
        [spare] {
          const rlim_t bytes = MappedBytes() + AddressSpaceReserve() + 256 * kMiB;
          const rlimit limit{bytes, bytes};
          if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
          Use(64 * kMiB);
          if (spare) KeepSpare(std::make_unique<TMappedSpare>());
        },
        [](pid_t) { return true; });
    ASSERT_TRUE(available);
    EXPECT_LE(*available, 192 * kMiB);
    EXPECT_GE(*available, 160 * kMiB);
  }
}

class ControlGroupTest : public testing::TestWithParam<bool> {};

// Writes `bytes` to a new file, which the group is charged for as cache of the file. The file is
// kept open, and so its pages in memory, until the child ends.
void Cache(std::size_t bytes) {
  char name[] = "/tmp/slovomer-cache-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) _exit(1);
  unlink(name);
  const std::string piece(1 << 20, 'c');
  for (std::size_t done = 0; done < bytes; done += piece.size())
    if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) _exit(1);
}

// The limit of the program's group, or of a group above it, less what the group uses already;
// the cache of files it has written or read is taken back when memory is asked for, and is free.
TEST_P(ControlGroupTest, AGroupsLimitLeavesWhatTheGroupDoesNotUseYet) {
  const struct {
    const char* what;
    void (*use)(std::size_t);
    std::size_t least, most;
  } cases[] = {
      {"16 MB of its own", Use, 24 * kMiB, 48 * kMiB},
      {"16 MB of file cache", Cache, 56 * kMiB, 64 * kMiB},
  };
  for (const auto& c : cases) {
    for (const bool onTheGroupAbove : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (onTheGroupAbove ? ", limit on the group above"
                                                          : ", limit on the group itself"));
      std::string why;
      const auto groups = TTestGroups::Make(GetParam(), why);
      if (!groups) GTEST_SKIP() << "this machine lets the test make no memory group: " << why;
      ASSERT_TRUE(groups->Limit(onTheGroupAbove, kMemoryReserve + 64 * kMiB));
      const auto use = c.use;
      const auto available =
          MeasureInChild([use] { use(16 * kMiB); }, [&](pid_t pid) { return groups->Enter(pid); });
      ASSERT_TRUE(available);
      EXPECT_LE(*available, c.most);
      EXPECT_GE(*available, c.least);
    }
  }
}

// A group's files as the kernel writes them, in a folder of the test's: what the limits leave,
// with the file cache on both of the kernel's lists counted as free, and the memory the kernel
// cannot take back (anonymous memory, shared memory, which it keeps on the anonymous lists, and
// the file pages mapped into processes) counted as used.
TEST_P(ControlGroupTest, OfAGroupsUsageTheFileCacheTheKernelCanTakeBackIsFree) {
  const bool unified = GetParam();
  const auto stat = [unified](std::size_t inactive, std::size_t active, std::size_t mapped,
                              std::size_t anon, std::size_t shmem) {
    // The keys of v1 with the group's own and its subtree's figures, the subtree's last; those
    // of v2 with the type-based counters ("file" counts shared memory as well) among them.
    const auto line = [](const std::string& key, std::size_t mib) {
      return key + " " + std::to_string(mib * kMiB) + "\n";
    };
    if (unified)
      return line("anon", anon) + line("file", inactive + active + shmem) +
             line("file_mapped", mapped) + line("shmem", shmem) +
             line("inactive_anon", anon + shmem) + line("active_anon", 0) +
             line("inactive_file", inactive) + line("active_file", active);
    std::string text;
    for (const std::string prefix : {"", "total_"})
      text += line(prefix + "cache", inactive + active + shmem) + line(prefix + "rss", anon) +
              line(prefix + "mapped_file", mapped) + line(prefix + "shmem", shmem) +
              line(prefix + "inactive_anon", anon + shmem) + line(prefix + "active_anon", 0) +
              line(prefix + "inactive_file", prefix.empty() ? 0 : inactive) +
              line(prefix + "active_file", prefix.empty() ? 0 : active);
    return text;
  };
  const struct {
    const char* what;
    std::size_t inactive, active, mapped, anon, shmem;
    std::size_t left;  // of a limit of 1000 MiB, in MiB
  } cases[] = {
      {"inactive file cache", 600, 0, 0, 100, 0, 900},
      {"active file cache, of a file read again", 0, 600, 0, 100, 0, 900},
      {"both lists", 300, 300, 0, 100, 0, 900},
      {"anonymous memory only", 0, 0, 0, 700, 0, 300},
      {"shared memory, on the anonymous lists", 0, 0, 0, 100, 600, 300},
      {"file cache mapped into processes", 300, 300, 200, 100, 0, 700},
  };
  const fs::path root = fs::path(testing::TempDir()) / ("groups-" + std::to_string(getpid()));
  const fs::path inner = root / "outer" / "inner";
  fs::create_directories(inner);
  const auto write = [](const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
  };
  const char* limitFile = unified ? "memory.max" : "memory.limit_in_bytes";
  const char* usageFile = unified ? "memory.current" : "memory.usage_in_bytes";
  for (const auto& c : cases) {
    const std::size_t usage = c.inactive + c.active + c.anon + c.shmem;
    for (const bool onTheGroupAbove : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (onTheGroupAbove ? ", limit on the group above"
                                                          : ", limit on the group itself"));
      const fs::path limited = onTheGroupAbove ? inner.parent_path() : inner;
      const fs::path free = onTheGroupAbove ? inner : inner.parent_path();
      // The usage and the figures of a group hold those of the groups inside it.
      for (const fs::path& group : {limited, free}) {
        write(group / usageFile, std::to_string(usage * kMiB) + "\n");
        write(group / "memory.stat", stat(c.inactive, c.active, c.mapped, c.anon, c.shmem));
      }
      write(limited / limitFile, std::to_string(1000 * kMiB) + "\n");
      write(free / limitFile, unified ? "max\n" : "9223372036854771712\n");
      write(root / limitFile, unified ? "max\n" : "9223372036854771712\n");
      EXPECT_EQ(ControlGroupsLeft(root.string(), "/outer/inner", unified), c.left * kMiB);
    }
  }
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Versions, ControlGroupTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "V2" : "V1"; });

}  // namespace
