#pragma once
// The search bar's logic without its widgets: turning the box text into the request for the
// search thread (a new search or a step to the next or previous hit), and converting the box
// text when the type selector changes. The main window calls these and owns the widgets.
#include <memory>
#include <string>

#include "threads/IxMessage.h"
#include "threads/IxSearch.h"
#include "threads/IxTextHex.h"

namespace ix {

// Items of the type selector (cmbTextHex).
inline constexpr int kSearchSelectorText = 0;
inline constexpr int kSearchSelectorHex = 1;
inline constexpr int kSearchSelectorTimeStamp = 2;

// The box text read as the selector says: index 0 as text, 1 as hexadecimal bytes, any other
// as decimal time-stamp values. Raises TIxConvertError on bad input.
TIxTextHex ConvertSearchBoxText(int selector_index, const std::string& box_text);

// The request of a Find Next (forward) or Find Previous (reverse), for the search thread's
// queue. A new search (srNewSearch, with the bytes, the type and the direction and start
// flags in Param1) when `search_top` is set or the text changed since the last new search;
// otherwise srFindNext or srFindPrev. On srNewSearch the window unchecks "Search Top".
// Raises TIxConvertError on bad input, before `search_words` is touched.
std::unique_ptr<TIxMessageObject> BuildFindRequest(int selector_index, const std::string& box_text,
                                                   TIxSearchDirection search_dir, bool search_top,
                                                   TIxSearch& search_words);

// The box text after the selector changed to `new_index`: to 0 the text form of the box
// read as hexadecimal, to 1 or 2 the hexadecimal form of the box read as text. The next
// request is a new search, since the same text now means other bytes or another kind of word.
// Raises TIxConvertError on bad input (the box and `search_words` then stay as they are).
std::string SearchSelectorChanged(int new_index, const std::string& box_text, TIxSearch& search_words);

}  // namespace ix
