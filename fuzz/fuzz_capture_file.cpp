// libFuzzer target: any bytes as a capture file (after a few bytes that choose the view), read
// into the stores, cut into display lines, drawn and exported as text.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/FuzzInputTargets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Drawing text needs an application object; no display is used.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixtest::FuzzCaptureFile(data, size);
  return 0;
}
