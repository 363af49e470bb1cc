// The memo's tests run on the offscreen platform over the toolkit alone, with no window and none
// of the program's handlers. What the user does in a memo runs as a handler; an error that one
// raises, which the window would show in its error box, fails the test that made it.
#include <gtest/gtest.h>

#include <QApplication>
#include <exception>
#include <functional>

#include "memo_control.h"
#include "offscreen_screen.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const TOffscreenScreen screen;
  QApplication application(argc, argv);
  SetMemoHandlerRunner([](const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "The error box would show: " << error.what();
    }
  });
  return RUN_ALL_TESTS();
}
