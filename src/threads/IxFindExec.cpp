/*
 * Turns the search box into requests for the search thread, and converts the box text when the
 * type selector changes. Both functions convert the text through TIxTextHex before they touch
 * `search_words`, so a conversion error leaves the search memory as it was.
 */
#include "threads/IxFindExec.h"

#include "base/IxRequestId.h"

namespace ix {

TIxTextHex ConvertSearchBoxText(int selector_index, const std::string& box_text) {
  TIxTextHex th;
  if (selector_index == kSearchSelectorText)
    th.SetText(box_text);
  else if (selector_index == kSearchSelectorHex)
    th.SetHex(box_text);
  else
    th.SetDec(box_text);
  return th;
}

std::unique_ptr<TIxMessageObject> BuildFindRequest(int selector_index, const std::string& box_text,
                                                   TIxSearchDirection search_dir, bool search_top,
                                                   TIxSearch& search_words) {
  const TIxTextHex th = ConvertSearchBoxText(selector_index, box_text);
  search_words.SetSearchText(th.Text());
  const bool reverse = search_dir == TIxSearchDirection::sdReverse;
  // A new search goes out when the user asked for the top or the text differs from the last new
  // search. Clearing Changed makes a later click with the same text a plain step. Example: time
  // stamp, reverse, from the top gives Param1 = stTimeStamp | srBackward | srFromEnd.
  if (search_top || search_words.Changed()) {
    search_words.SetChanged(false);
    const TIxSearchType type =
        selector_index == kSearchSelectorTimeStamp ? TIxSearchType::stTimeStamp : TIxSearchType::stData;
    int32_t param1 = static_cast<int32_t>(type);
    if (reverse) param1 |= srBackward;
    if (search_top) param1 |= srFromEnd;
    return NewMessageObject(srNewSearch, param1, 0, th.Bytes());
  }
  return NewMessageObject(reverse ? srFindPrev : srFindNext);
}

std::string SearchSelectorChanged(int new_index, const std::string& box_text, TIxSearch& search_words) {
  TIxTextHex th;
  std::string shown;
  if (new_index == kSearchSelectorText) {
    th.SetHex(box_text);
    shown = th.Text();
  } else {
    th.SetText(box_text);
    shown = th.Hex();
  }
  // Runs only after the conversion succeeded, so a throw leaves the next request kind unchanged.
  search_words.Clear();
  return shown;
}

}  // namespace ix
