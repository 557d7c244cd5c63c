#pragma once
// The kinds and directions of a search, and the window's memory of the last search text,
// which decides whether a request starts a new search or steps to the next hit.
#include <string>

namespace ix {

enum class TIxSearchType { stData = 0, stTimeStamp = 1, stIdle = 2 };
enum class TIxSearchDirection { sdForward = 0, sdReverse = 1 };

// UI thread.
class TIxSearch {
 public:
  const std::string& SearchText() const { return FSearchText; }
  // Stores a text that differs (exactly) from the last one and marks the search changed;
  // the same text changes nothing.
  void SetSearchText(const std::string& value) {
    if (value == FSearchText) return;
    FSearchText = value;
    FChanged = true;
  }
  bool Changed() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }
  // Forces the next search to be a new one; the text stays.
  void Clear() { FChanged = true; }

 private:
  std::string FSearchText;
  bool FChanged = false;
};

}  // namespace ix
