#pragma once
// The window's link to the search thread: starts it over the data thread's view manager,
// carries the search bar's requests to it and ends it at shutdown. UI thread only.
#include <cstdint>

namespace ix {

class TIxViewManager;

class TIxSearchBarLink {
 public:
  explicit TIxSearchBarLink(TIxViewManager& view_manager);
  ~TIxSearchBarLink();
  TIxSearchBarLink(const TIxSearchBarLink&) = delete;
  TIxSearchBarLink& operator=(const TIxSearchBarLink&) = delete;

  void Start();
  // Asks the thread to end and waits up to `wait_ms` for it.
  void Terminate(int wait_ms);

 private:
  TIxViewManager& FViewManager;
};

}  // namespace ix
