// The tests run with the real application object on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A screen of 1280 x 1024, on which the window fits as it does on most: the offscreen platform's
  // own is smaller. A test that names a platform of its own keeps it.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "offscreen") == 0)
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SLOVOMER_TEST_SCREEN, 1);
  // The system's error texts in the tests are the untranslated ones.
  setenv("LC_ALL", "C.UTF-8", 1);
  TApplication application(argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}
