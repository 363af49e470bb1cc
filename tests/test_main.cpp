// The tests run with the real application object on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}
