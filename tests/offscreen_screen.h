// The tests' screen on the offscreen platform: 1280 x 1024, on which the window fits as it does on
// most (the platform's own is smaller). A test that names a platform of its own, or a child that
// got the screen from its parent, keeps it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

class TOffscreenScreen {
 public:
  TOffscreenScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strcmp(platform, "offscreen") != 0) return;
    file_ = WriteScreenFile();
    if (!file_.empty()) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file_).c_str(), 1);
  }
  ~TOffscreenScreen() {
    if (!file_.empty()) std::remove(file_.c_str());
  }
  TOffscreenScreen(const TOffscreenScreen&) = delete;
  TOffscreenScreen& operator=(const TOffscreenScreen&) = delete;

 private:
  // The platform reads the screen from a file, which is written to the temporary folder, where a
  // test's child that runs as another user can read it too; "" when it cannot be written.
  static std::string WriteScreenFile() {
    constexpr std::string_view kScreen =
        R"({ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
        R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";
    std::string name = (std::filesystem::temp_directory_path() / "slovomer-screen-XXXXXX.json");
    const int fd = mkstemps(name.data(), 5);
    if (fd < 0) return "";
    const bool written =
        write(fd, kScreen.data(), kScreen.size()) == static_cast<ssize_t>(kScreen.size()) &&
        fchmod(fd, 0644) == 0;
    close(fd);
    return written ? name : "";
  }

  std::string file_;
};
