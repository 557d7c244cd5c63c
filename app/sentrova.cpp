// The desktop program: the main window over the capture box, the capture files and the view.
// Arguments are name=value pairs: BOXSER=<box> (a box name, sim[:SCENARIO] for the emulated
// box or tcp:HOST:PORT), START=1 (start recording at once), STARTLONG=<folder> (start a long
// recording into the folder).
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/IxMainWindow.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((!platform || !*platform) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "sentrova: no display to open the window on; sentrova-cli does the work without one "
                 "(sentrova-cli --help)\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Sentrova");
  QApplication::setOrganizationName("DORVANI");
  QApplication::setDesktopFileName("sentrova");
  ix::TIxMainWindowSetup setup;
  setup.Arguments = QApplication::arguments().mid(1);
  ix::TForm1 window(setup);
  window.show();
  return QApplication::exec();
}
