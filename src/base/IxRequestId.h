#pragma once
// Numeric request IDs. Every rq... ID goes into the data thread's request queue: the data
// thread handles the 1xxxx, 6xxxx and 8xxxx IDs listed here and forwards every other ID
// (10005..10009 and unknown ones included) unchanged to the USB thread, which ignores IDs it
// does not know. The sr... IDs travel in the search queue.
#include <cstdint>

namespace ix {

// Data thread requests. Parameters in brackets.
inline constexpr int32_t rqClear = 10001;               // clear capture and view
inline constexpr int32_t rqLoadFile = 10002;            // [Text file name]
inline constexpr int32_t rqSaveFile = 10003;            // [Text file name]
inline constexpr int32_t rqExport = 10004;              // [Text file name, Param1 filter index]
inline constexpr int32_t rqRepaint = 10010;             // render again
inline constexpr int32_t rqApplyViewOption = 10011;     // copy staging view options into the live set
inline constexpr int32_t rqApplyDrawOption = 10012;     // copy staging draw options into the live set
inline constexpr int32_t rqGotoHit = 10013;             // [Param1 first, Param2 last raw index of a hit]
inline constexpr int32_t rqUpdateScrollBars = 10014;    // recompute both scroll bars
inline constexpr int32_t rqHighlightClear = 10015;      // clear search highlights
inline constexpr int32_t rqStartLine = 10016;           // [Param1 first line shown, 0-based]
inline constexpr int32_t rqPageStartLine = 10017;       // [Param1 page number, 1-based]
inline constexpr int32_t rqStartColumn = 10018;         // [Param1 first column shown]
inline constexpr int32_t rqClientSize = 10019;          // [Param1 width, Param2 height in pixels]
inline constexpr int32_t rqScale = 10020;               // [Param1 scale in percent]
inline constexpr int32_t rqPreviewPageCount = 10021;    // recompute the preview page count
inline constexpr int32_t rqShowPreview = 10022;         // show the preview paint box
inline constexpr int32_t rqReady = 10023;               // show the ready state
inline constexpr int32_t rqDeviceScale = 10024;         // [Param1 bitmap pixels per target pixel x 10000]
inline constexpr int32_t rqLoadWords = 10025;           // [Text words (2 bytes each, low first), Param1 first
                                                        //  and Param2 last view index to select, -1: none]
inline constexpr int32_t rqSearchWrapToTop = 10100;     // ask whether to search again from the top
inline constexpr int32_t rqSearchWrapToBottom = 10101;  // ask whether to search again from the end

// rqDeviceScale's parameter for a scale of 1.
inline constexpr int32_t kDeviceScaleUnit = 10000;

// Forwarded to the USB thread.
inline constexpr int32_t rqBoxStart = 20001;  // [Param1 1 long recording, 0 normal]
inline constexpr int32_t rqBoxStop = 20002;
inline constexpr int32_t rqFirmWrite = 20005;  // [Text firmware file name]

// Diagnostics.
inline constexpr int32_t rqDebugGen1 = 60001;  // rqDebugGen1 + n - 1 is generator n, 1..9
inline constexpr int32_t rqDebugGen2 = 60002;
inline constexpr int32_t rqDebugGen3 = 60003;
inline constexpr int32_t rqDebugGen4 = 60004;
inline constexpr int32_t rqDebugGen5 = 60005;
inline constexpr int32_t rqDebugGen6 = 60006;
inline constexpr int32_t rqDebugGen7 = 60007;
inline constexpr int32_t rqDebugGen8 = 60008;
inline constexpr int32_t rqDebugGen9 = 60009;
inline constexpr int32_t rqDebugGenSjis = 60010;
inline constexpr int32_t rqDebugHighlightAll = 60020;
inline constexpr int32_t rqDebugTest = 80000;  // [Param1 test pattern number]

// Search thread requests (TIxMessageObject).
inline constexpr int32_t srClearHighlight = 0;
inline constexpr int32_t srNewSearch = 0x10000000;  // [Buffer bytes to find, Param1 type and flags]
inline constexpr int32_t srFindNext = 0x20000001;
inline constexpr int32_t srFindPrev = 0x20000002;

// Param1 of srNewSearch: search type in bits 0..3, then the direction and start flags.
inline constexpr int32_t srTypeMask = 0x0F;
inline constexpr int32_t srBackward = 0x10;
inline constexpr int32_t srFromEnd = 0x20;  // start at the top (forward) or the end (backward)

}  // namespace ix
