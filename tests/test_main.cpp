// The tests run with the real application object on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms.h"
#include "offscreen_screen.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const TOffscreenScreen screen;
  // The system's error texts in the tests are the untranslated ones.
  setenv("LC_ALL", "C.UTF-8", 1);
  TApplication application(argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}
