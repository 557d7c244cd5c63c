// Entry point of every test program: a QApplication exists for the whole run, so rendering
// and widget tests work, and without a display the offscreen platform is chosen before Qt
// looks for one (test discovery runs the program outside CTest's environment).
#include <gmock/gmock.h>
#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleMock(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
