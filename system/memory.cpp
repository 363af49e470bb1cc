#include "memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> ceiling{kUnknown};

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
// group's memory.stat.
std::optional<std::size_t> NumberAfter(const std::string& text, std::string_view key) {
  for (const std::string_view line : Split(text, '\n')) {
    if (!line.starts_with(key)) continue;
    const std::size_t digits = line.find_first_not_of(" \t", key.size());
    if (digits == std::string_view::npos) return std::nullopt;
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

// A control-group hierarchy that accounts memory: where it is mounted, and the files of a group.
struct THierarchy {
  std::string root, mountPoint;  // the mount's root within the hierarchy, and where it is seen
  const char* limitFile;
  const char* usageFile;
  const char* cacheKey;  // in memory.stat: the file pages that the system takes back first
};

// The memory hierarchies mounted: the unified one (v2), and the v1 one of the memory controller.
std::vector<std::pair<bool, THierarchy>> MemoryHierarchies() {
  std::vector<std::pair<bool, THierarchy>> found;
  const std::string mounts = ReadSmallFile("/proc/self/mountinfo");
  for (const std::string_view line : Split(mounts, '\n')) {
    // id parent device root mount-point options [optional fields] - type source super-options
    const auto fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const std::string root(fields[3]), point(fields[4]);
    if (type == "cgroup2") {
      found.push_back({true, {root, point, "memory.max", "memory.current", "inactive_file "}});
    } else if (type == "cgroup") {
      const auto options = Split(dash[3], ',');
      if (std::find(options.begin(), options.end(), "memory") != options.end())
        found.push_back({false,
                         {root, point, "memory.limit_in_bytes", "memory.usage_in_bytes",
                          "total_inactive_file "}});
    }
  }
  return found;
}

// What the limit leaves in the group at `path` and in each group above it, up to the mount.
std::size_t GroupsLeft(const THierarchy& hierarchy, std::string_view path) {
  if (hierarchy.root != "/" && path.starts_with(hierarchy.root))
    path.remove_prefix(hierarchy.root.size());
  std::string folder = hierarchy.mountPoint + std::string(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::size_t left = kUnknown;
  for (;;) {
    // "max", or no such file, is no limit.
    if (const auto limit = Number(ReadSmallFile(folder + "/" + hierarchy.limitFile))) {
      if (const auto usage = Number(ReadSmallFile(folder + "/" + hierarchy.usageFile))) {
        // The usage counts the cache of the files the group has read, which the system gives
        // back as soon as memory is asked for: what is left counts it as free.
        const auto cache = NumberAfter(ReadSmallFile(folder + "/memory.stat"), hierarchy.cacheKey);
        left = std::min(left, Less(*limit, Less(*usage, cache.value_or(0))));
      }
    }
    if (folder.size() <= hierarchy.mountPoint.size()) return left;
    folder.erase(folder.rfind('/'));
    if (folder.size() < hierarchy.mountPoint.size()) return left;
  }
}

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
    for (const auto& [isUnified, hierarchy] : hierarchies)
      if (isUnified == unified) left = std::min(left, GroupsLeft(hierarchy, path));
  }
  return left;
}

}  // namespace

std::size_t AvailableMemory() {
  return std::min({MemAvailable(), ControlGroupLeft(), AddressSpaceLeft(), ceiling.load()});
}

void SetMemoryCeiling(std::size_t bytes) { ceiling = bytes; }
