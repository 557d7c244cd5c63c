/*
 * Loads and saves the main window's geometry, maximised state and paper orientation in the
 * "Window" section of the settings file, and checks a stored geometry against the screens
 * available now. Loading never throws: anything missing or unreadable falls back to the defaults
 * of TIxWindowPlacement. Saving writes only what it holds, skipping a null geometry, and then
 * writes the file. PlaceOnScreens is separate from the file and can be applied to whatever was
 * loaded.
 */
#include "ui/IxWindowPlacement.h"

#include <cstdint>

#include "base/IxIniFile.h"

namespace ix {

namespace {

constexpr const char* kSection = "Window";
constexpr const char* kLeft = "Left";
constexpr const char* kTop = "Top";
constexpr const char* kWidth = "Width";
constexpr const char* kHeight = "Height";
constexpr const char* kMaximized = "Maximized";
constexpr const char* kPaper = "PaperOrientation";
constexpr const char* kPortrait = "Portrait";
constexpr const char* kLandscape = "Landscape";
// A stored size below this is not a window anyone left behind.
constexpr int kMinSide = 100;

}  // namespace

TIxWindowPlacement LoadWindowPlacement(const std::string& ini_path) {
  TIxWindowPlacement p;
  try {
    const TIxIniFile ini(ini_path);
    if (!ini.SectionExists(kSection)) return p;
    // Left and Top may legitimately be 0 or negative on screens left of or above the primary
    // screen. INT32_MIN is used only to tell that a key is missing.
    constexpr int32_t kNone = INT32_MIN;
    const int32_t left = ini.ReadInteger(kSection, kLeft, kNone),
                  top = ini.ReadInteger(kSection, kTop, kNone);
    const int32_t width = ini.ReadInteger(kSection, kWidth, 0),
                  height = ini.ReadInteger(kSection, kHeight, 0);
    // All four values must be present and usable for the geometry to be set. Example: a stored
    // width of 80 leaves Normal null, even when Left and Top exist.
    if (left != kNone && top != kNone && width >= kMinSide && height >= kMinSide)
      p.Normal = QRect(left, top, width, height);
    p.Maximized = ini.ReadBool(kSection, kMaximized, false);
    // Any stored text other than "Landscape", including a missing key, gives portrait.
    p.Paper = ini.ReadString(kSection, kPaper, kPortrait) == kLandscape ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait;
  } catch (const std::exception&) {
    // A damaged file is reported where the settings are read; the window keeps its defaults.
  }
  return p;
}

void SaveWindowPlacement(const std::string& ini_path, const TIxWindowPlacement& placement) {
  TIxIniFile ini(ini_path);
  // With no geometry, the position and size keys already in the file are left untouched, not
  // cleared.
  if (!placement.Normal.isNull()) {
    ini.WriteInteger(kSection, kLeft, placement.Normal.left());
    ini.WriteInteger(kSection, kTop, placement.Normal.top());
    ini.WriteInteger(kSection, kWidth, placement.Normal.width());
    ini.WriteInteger(kSection, kHeight, placement.Normal.height());
  }
  ini.WriteBool(kSection, kMaximized, placement.Maximized);
  ini.WriteString(kSection, kPaper, placement.Paper == QPageLayout::Landscape ? kLandscape : kPortrait);
  ini.UpdateFile(true);
}

// Only a 1-pixel strip along the top of the window is tested. Example: a stored rectangle of
// (-500, 10, 400, 300) has its top edge spanning x from -500 to -101. It meets no part of a screen
// at (0, 0, 1920, 1080), so null is returned.
QRect PlaceOnScreens(const QRect& stored, const QVector<QRect>& screens) {
  if (stored.isNull()) return {};
  const QRect top_edge(stored.left(), stored.top(), stored.width(), 1);
  for (const QRect& screen : screens)
    if (screen.intersects(top_edge)) return stored;
  return {};
}

}  // namespace ix
