#pragma once
// Where the main window was, whether it filled the screen, and which way the print preview's
// paper lay when the program last ended. The settings file keeps them in a section of their own,
// "Window", which the option tree neither reads nor writes:
//   Left, Top, Width, Height  the window's normal geometry (not maximised, without the frame)
//   Maximized                 1 when the window filled the screen
//   PaperOrientation          "Portrait" or "Landscape"
// UI thread only.
#include <QPageLayout>
#include <QRect>
#include <QVector>
#include <string>

namespace ix {

struct TIxWindowPlacement {
  // Null when the file holds no usable geometry.
  QRect Normal;
  bool Maximized = false;
  QPageLayout::Orientation Paper = QPageLayout::Portrait;
};

// Reads the section. A missing file, section or key, an unreadable value or a damaged file
// gives the defaults for what is missing (no geometry, not maximised, portrait).
TIxWindowPlacement LoadWindowPlacement(const std::string& ini_path);
// Writes the section; every other section and key of the file stays as it was. Throws
// TIxFileError when the file cannot be read or written.
void SaveWindowPlacement(const std::string& ini_path, const TIxWindowPlacement& placement);

// The geometry to restore on the screens there are now (their available areas): the stored
// one when its top edge lies on one of them, so that the title bar can be reached; null when
// it lies on none.
QRect PlaceOnScreens(const QRect& stored, const QVector<QRect>& screens);

}  // namespace ix
