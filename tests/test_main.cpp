// The tests run with the real application object on the offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "forms.h"

namespace {

// A screen of 1280 x 1024, on which the window fits as it does on most: the offscreen platform's
// own is smaller.
constexpr std::string_view kScreen =
    R"({ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";

// The platform reads the screen from a file, which is written to the temporary folder, where a
// test's child that runs as another user can read it too; "" when it cannot be written.
std::string WriteScreenFile() {
  std::string name = (std::filesystem::temp_directory_path() / "slovomer-screen-XXXXXX.json");
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) return "";
  const bool written =
      write(fd, kScreen.data(), kScreen.size()) == static_cast<ssize_t>(kScreen.size()) &&
      fchmod(fd, 0644) == 0;
  close(fd);
  return written ? name : "";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A test that names a platform of its own, or a child that got the screen from its parent,
  // keeps it.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string screen;
  if (!platform || std::strcmp(platform, "offscreen") == 0) {
    screen = WriteScreenFile();
    if (!screen.empty()) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
  }
  // The system's error texts in the tests are the untranslated ones.
  setenv("LC_ALL", "C.UTF-8", 1);
  int result = 0;
  {
    TApplication application(argc, argv);
    Application->Initialize();
    result = RUN_ALL_TESTS();
  }
  if (!screen.empty()) std::remove(screen.c_str());
  return result;
}
