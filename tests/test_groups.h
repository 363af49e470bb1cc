// Memory control groups made for a test, removed with everything in them at the end.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

// A group `outer` and a group `inner` inside it, in the memory hierarchy of one version.
class TTestGroups {
 public:
  // The groups in the hierarchy of the given version where the system mounts it, if this machine
  // lets the test make groups in it; else nothing, and `why` says why not.
  static std::optional<TTestGroups> Make(bool unified, std::string& why) {
    std::filesystem::path root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    if (unified && !std::filesystem::exists(root / "cgroup.controllers")) root /= "unified";
    if (!std::filesystem::exists(root /
                                 (unified ? "cgroup.controllers" : "memory.limit_in_bytes"))) {
      why = root.string() + " holds no memory hierarchy";
      return std::nullopt;
    }
    if (unified && !HasMemoryController(root)) {
      why = "the hierarchy at " + root.string() + " has no memory controller";
      return std::nullopt;
    }
    TTestGroups groups(root / ("slovomer-test-" + std::to_string(getpid())), unified);
    std::error_code error;
    if (!std::filesystem::create_directory(groups.outer_, error) ||
        (unified && !Write(groups.outer_ / "cgroup.subtree_control", "+memory")) ||
        !std::filesystem::create_directory(groups.Inner(), error)) {
      why = "cannot make a group under " + root.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (!std::filesystem::exists(groups.LimitFile(true))) {
      why = "no memory controller for groups under " + root.string();
      return std::nullopt;
    }
    return groups;
  }
  TTestGroups(TTestGroups&& other) noexcept
      : outer_(std::exchange(other.outer_, {})), unified_(other.unified_) {}
  TTestGroups(const TTestGroups&) = delete;
  TTestGroups& operator=(const TTestGroups&) = delete;
  TTestGroups& operator=(TTestGroups&&) = delete;
  ~TTestGroups() {
    if (outer_.empty()) return;
    rmdir(Inner().c_str());
    rmdir(outer_.c_str());
  }

  bool Limit(bool outer, std::size_t bytes) const {
    return Write(LimitFile(outer), std::to_string(bytes));
  }
  bool Enter(pid_t pid) const { return Write(ProcsFile(), std::to_string(pid)); }
  // The files of the inner group that set its limit and that a process enters it by: it writes
  // its id there.
  std::filesystem::path LimitFile(bool outer = false) const {
    return (outer ? outer_ : Inner()) / (unified_ ? "memory.max" : "memory.limit_in_bytes");
  }
  std::filesystem::path ProcsFile() const { return Inner() / "cgroup.procs"; }

  static bool Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text << std::flush;
    return out.good();
  }

 private:
  TTestGroups(std::filesystem::path outer, bool unified)
      : outer_(std::move(outer)), unified_(unified) {}
  std::filesystem::path Inner() const { return outer_ / "inner"; }
  static bool HasMemoryController(const std::filesystem::path& root) {
    std::ifstream controllers(root / "cgroup.controllers");
    for (std::string name; controllers >> name;)
      if (name == "memory") return true;
    return false;
  }

  std::filesystem::path outer_;
  bool unified_;
};
