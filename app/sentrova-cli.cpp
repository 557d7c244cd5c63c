// sentrova-cli: the Sentrova core without a window.
#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "boxsim/IxCommDeviceFactory.h"
#include "capture/IxAtomicFile.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxDebug.h"
#include "capture/IxError.h"
#include "capture/IxRawData.h"
#include "capture/app_const.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxEnumD2XX.h"
#include "diagnostics/IxViewManagerTest.h"
#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "render/IxViewRenderer.h"
#include "storage/IxExport.h"
#include "storage/IxIniFile.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxNotification.h"
#include "threads/IxRequestId.h"
#include "threads/IxSearcherThread.h"
#include "threads/IxTextHex.h"
#include "threads/IxUiBridge.h"
#include "view/IxViewData.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace {

// Exit statuses: a bad argument, and a failure of the work itself (a file that cannot be read
// or written, a box that does not answer, data that could not be kept).
constexpr int kUsageError = 2;
constexpr int kWorkFailed = 1;

struct UsageError {
  std::string message;
};

std::optional<uint16_t> ParseWord(std::string_view s) {
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(v);
}

ix::TViewDecodeMode ParseMode(const std::string& name) {
  static const std::map<std::string, ix::TViewDecodeMode> modes = {
      {"hex", ix::TViewDecodeMode::vdmHex},           {"dec", ix::TViewDecodeMode::vdmDec},
      {"ascii", ix::TViewDecodeMode::vdmAscii},       {"sjis", ix::TViewDecodeMode::vdmStringSJIS},
      {"utf8", ix::TViewDecodeMode::vdmStringUTF8}};
  auto it = modes.find(name);
  if (it == modes.end()) throw UsageError{"unknown mode '" + name + "' (use hex, dec, ascii, sjis or utf8)"};
  return it->second;
}

// Prints the cell text of each word, one per line, with line breaks inside a cell shown as "_".
int RunDecode(const std::string& mode_name, const std::vector<std::string>& words) {
  const ix::TViewDecodeMode mode = ParseMode(mode_name);
  std::vector<uint16_t> values;
  for (const auto& w : words) {
    auto v = ParseWord(w);
    if (!v) throw UsageError{"not a 16-bit hexadecimal word: '" + w + "'"};
    values.push_back(*v);
  }
  ix::TIxDSVDataDecoder decoder;
  for (uint16_t v : values) {
    std::string text = decoder.to_string(v, mode);
    ix::ReplaceLineBreaks(text);
    std::cout << text << '\n';
  }
  return 0;
}

// The view flags shared by every command that builds lines, as typed.
struct ViewFlags {
  std::string newline = "width";
  std::string width = "16";
  std::string code = "0x0A";
  std::string idle_threshold = "2";
  std::string hide;
  std::string status_bits = "RTS,CTS,DTR,DSR,DCD,RI";
  std::string row;
  std::string mode = "hex";
  std::string settings;
  // The flags given on the command line; with --settings only these override the file.
  std::vector<CLI::Option*> options;
  bool Given(const char* name) const {
    for (const CLI::Option* o : options)
      if (o->check_lname(name) && o->count() > 0) return true;
    return false;
  }
};

void AddViewFlags(CLI::App* cmd, ViewFlags& f) {
  cmd->add_option("--newline", f.newline, "New-line mode: width, cr, lf, code, linechanged or idle")
      ->capture_default_str();
  cmd->add_option("--width", f.width, "Words per line, 8..8192")->capture_default_str();
  cmd->add_option("--code", f.code, "Byte that ends a line in code mode, 0..255 (decimal, $hex or 0xhex)")
      ->capture_default_str();
  cmd->add_option("--idle-threshold", f.idle_threshold, "Shortest idle shown, in ms, 0..4194303")
      ->capture_default_str();
  cmd->add_option("--hide", f.hide, "Comma list of ch1, ch2, idle, timestamp, chinfo, linestatus");
  cmd->add_option("--status-bits", f.status_bits, "Comma list of line-status rows shown: RTS, CTS, DTR, DSR, DCD, RI")
      ->capture_default_str();
  cmd->add_option("--row", f.row, "Row mode: single, parallel, mix or text (default: single for linechanged, "
                                  "parallel otherwise)");
  cmd->add_option("--mode", f.mode, "Decode mode of data bytes: hex, dec, ascii, sjis or utf8")->capture_default_str();
  cmd->add_option("--settings", f.settings,
                  "Settings file (INI) to take the view and draw options from; the flags given override it");
  for (const char* name : {"newline", "width", "code", "idle-threshold", "hide", "status-bits", "row", "mode"})
    f.options.push_back(cmd->get_option("--" + std::string(name)));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',') {
      const auto first = item.find_first_not_of(" \t");
      if (first != std::string::npos) items.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
      item.clear();
    } else {
      item += list[i];
    }
  }
  return items;
}

int32_t ParseDecimal(const std::string& flag, const std::string& text) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size())
    throw UsageError{flag + ": not an integer: '" + text + "'"};
  return v;
}

// A value outside a flag's range is refused, never clamped: the message names the range.
void CheckRange(const std::string& flag, const std::string& text, int64_t v, int64_t lo, int64_t hi) {
  if (v < lo || v > hi)
    throw UsageError{flag + ": '" + text + "' is outside the range " + std::to_string(lo) + ".." + std::to_string(hi)};
}

int32_t ParseDecimal(const std::string& flag, const std::string& text, int32_t lo, int32_t hi) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (text.empty() || p != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    throw UsageError{flag + ": not an integer: '" + text + "'"};
  if (ec == std::errc::result_out_of_range) v = text[0] == '-' ? INT64_MIN : INT64_MAX;
  CheckRange(flag, text, v, lo, hi);
  return static_cast<int32_t>(v);
}

template <typename T>
T Lookup(const std::string& flag, const std::string& value, const std::map<std::string, T>& names) {
  auto it = names.find(Lower(value));
  if (it != names.end()) return it->second;
  std::string known;
  for (const auto& [name, v] : names) known += (known.empty() ? "" : ", ") + name;
  throw UsageError{flag + ": unknown value '" + value + "' (use " + known + ")"};
}

// Applies the flags to fresh options the way the window's commands would.
// Applies the flags to the options the way the window's commands would. Without --settings
// every flag applies (with its default); with it the file's options stand, and only the flags
// given on the command line override them.
void ApplyViewFlags(const ViewFlags& f, ix::TIxViewOption& view, ix::TIxDrawOption& draw) {
  using ix::TNewLineMode;
  using ix::TViewRowMode;
  const bool all = f.settings.empty();
  if (!all) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f.settings, ec))
      throw ix::TIxFileError("--settings: no such settings file: '" + f.settings + "'");
    ix::TIxOption root;
    if (!root.LoadFrominiFile(f.settings))
      throw ix::TIxFileError("--settings: " + root.LoadRefusal());
    view.Assign(root.ViewOption());
    draw.Assign(root.DrawOption());
  }
  const auto use = [&](const char* name) { return all || f.Given(name); };
  if (use("newline")) {
    const TNewLineMode mode = Lookup<TNewLineMode>(
        "--newline", f.newline,
        {{"width", TNewLineMode::nlmWidth}, {"cr", TNewLineMode::nlmCR}, {"lf", TNewLineMode::nlmLF},
         {"code", TNewLineMode::nlmCode}, {"linechanged", TNewLineMode::nlmLineChanged},
         {"idle", TNewLineMode::nlmIdle}});
    view.SetNewLineMode(mode);
    // The window's new-line commands set the row layout with the mode.
    if (f.row.empty())
      view.SetViewRowMode(mode == TNewLineMode::nlmLineChanged ? TViewRowMode::vrmSingleLine
                                                               : TViewRowMode::vrmParallel);
  }
  if (use("width"))
    view.SetNewLineWidth(ParseDecimal("--width", f.width, ix::TIxViewOption::kMinNewLineWidth,
                                      ix::TIxViewOption::kMaxNewLineWidth));
  if (use("code")) {
    int32_t code = 0;
    if (!ix::TIxIniFile::ParseInteger(f.code, code)) throw UsageError{"--code: not an integer: '" + f.code + "'"};
    CheckRange("--code", f.code, code, 0, 255);
    view.SetNewLineCodeString(f.code);
  }
  if (use("idle-threshold"))
    view.SetIdleVisibleThreshold(
        ParseDecimal("--idle-threshold", f.idle_threshold, 0, ix::TIxViewOption::kMaxIdleVisibleThreshold));

  enum Hide { kCh1, kCh2, kIdle, kTime, kChInfo, kStatus };
  for (const auto& item : SplitList(f.hide)) {
    switch (Lookup<Hide>("--hide", item,
                         {{"ch1", kCh1}, {"ch2", kCh2}, {"idle", kIdle}, {"timestamp", kTime}, {"chinfo", kChInfo},
                          {"linestatus", kStatus}})) {
      case kCh1: view.SetChannelVisible(0, false); break;
      case kCh2: view.SetChannelVisible(1, false); break;
      case kIdle: view.SetIdleVisible(false); break;
      case kTime: view.SetTimeStampVisible(false); break;
      case kChInfo: view.SetChInfoVisible(false); break;
      case kStatus: view.SetLineStatusVisible(false); break;
    }
  }
  if (use("status-bits")) {
    std::array<bool, 6> bits{};
    for (const auto& item : SplitList(f.status_bits))
      bits[Lookup<int>("--status-bits", item,
                       {{"rts", 0}, {"cts", 1}, {"dtr", 2}, {"dsr", 3}, {"dcd", 4}, {"ri", 5}})] = true;
    for (int i = 0; i < 6; ++i) view.SetLineStatusBitVisible(i, bits[i]);
  }
  if (!f.row.empty())
    view.SetViewRowMode(Lookup<TViewRowMode>("--row", f.row,
                                             {{"single", TViewRowMode::vrmSingleLine},
                                              {"parallel", TViewRowMode::vrmParallel},
                                              {"mix", TViewRowMode::vrmMix},
                                              {"text", TViewRowMode::vrmText}}));
  if (use("mode")) draw.SetViewDecodeMode(ParseMode(f.mode));
}

// A capture opened as the window opens it: through the view manager's LoadFromFile, every
// word of the file in order into the all-words store and through the line builder.
struct Capture {
  ix::TIxViewOption view_option;
  ix::TIxDrawOption draw_option;
  ix::TIxRenderingOption rendering;
  ix::TIxDSVDataDecoder decoder;
  std::unique_ptr<ix::TIxViewManager> vm;
  ix::TIxRawData* all = nullptr;
  ix::TIxRawDataPlus* view = nullptr;
  ix::TIxViewData* lines = nullptr;
  int64_t file_words = 0;

  Capture(const std::string& file, const ViewFlags& flags) {
    ApplyViewFlags(flags, view_option, draw_option);
    vm = std::make_unique<ix::TIxViewManager>(view_option, draw_option, rendering, decoder);
    all = &vm->AllRawData();
    view = &vm->ViewRawData();
    lines = &vm->ViewData();
    file_words = vm->LoadFromFile(file);
  }
};

void AppendNumber(std::string& out, int64_t v) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, p);
}

// One row per display line: RowNumber IndexStart IndexEnd Count CurrentLineNo.
int RunLines(const std::string& file, const ViewFlags& flags) {
  const Capture cap(file, flags);
  std::string out;
  const ix::TIxViewData& lines = *cap.lines;
  for (int32_t i = 0; i < lines.LinesCount(); ++i) {
    const ix::TIxViewLine& line = lines.Line(i);
    for (int64_t v : {int64_t{i} + 1, int64_t{line.IndexStart()}, int64_t{line.IndexEnd()}, int64_t{line.Count()}}) {
      AppendNumber(out, v);
      out += ' ';
    }
    AppendNumber(out, line.CurrentLineNo());
    out += '\n';
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

std::string TimeStampText(const std::array<uint8_t, 6>& v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%02u %02u:%02u:%02u", v[0], v[1], v[2], v[3], v[4], v[5]);
  return buf;
}

// Word statistics of the capture, its display lines and its first and last time stamp.
int RunInfo(const std::string& file, const ViewFlags& flags) {
  using ix::TIxDSVDataDecoder;
  namespace dsv = ix::dsv;
  const Capture cap(file, flags);
  const ix::TIxRawData& all = *cap.all;
  const int32_t n = all.Count();
  const uint16_t* w = all.DataPtr();
  std::array<int64_t, 5> data{};  // TX1 RX1 TX2 RX2, other lines
  int64_t flagged = 0, idle_pairs = 0, lone_idle = 0, status = 0, chinfo = 0, stamps = 0, brk_on = 0, brk_off = 0,
          overflow = 0, undefined = 0;
  std::optional<std::array<uint8_t, 6>> first, last;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t type = TIxDSVDataDecoder::GetDataType(w[i]);
    if (type == dsv::kData) {
      ++data[std::min(TIxDSVDataDecoder::GetLineNo(w[i]), 4)];
      if (w[i] & 0x1800) ++flagged;
    } else if (type == dsv::kIdleH && i + 1 < n && TIxDSVDataDecoder::GetDataType(w[i + 1]) == dsv::kIdleL &&
               ((w[i] ^ w[i + 1]) & 0x1800) == 0) {
      ++idle_pairs;
      ++i;
    } else if (TIxDSVDataDecoder::IsIdle(w[i])) {
      ++lone_idle;
    } else if (type == dsv::kLineStatus) {
      ++status;
    } else if (type == dsv::kChInfo1 || type == dsv::kChInfo2 || type == dsv::kChInfo3) {
      ++chinfo;
    } else if (TIxDSVDataDecoder::IsTimeStamp(w[i])) {
      ++stamps;
      // A time stamp is the six words year to second in a row.
      if (type == dsv::kTimeStampY && i + 6 <= n) {
        std::array<uint8_t, 6> v{};
        bool whole = true;
        for (int k = 0; k < 6 && whole; ++k) {
          whole = (w[i + k] & 0xFF00) == dsv::kTimeStampY + 0x100 * k;
          v[k] = static_cast<uint8_t>(w[i + k] & 0xFF);
        }
        if (whole) {
          if (!first) first = v;
          last = v;
          stamps += 5;
          i += 5;
        }
      }
    } else if (type == dsv::kBreakOn) {
      ++brk_on;
    } else if (type == dsv::kBreakOff) {
      ++brk_off;
    } else if (type == dsv::kOverflow) {
      ++overflow;
    } else {
      ++undefined;
    }
  }
  std::string out;
  auto line = [&out](const std::string& key, int64_t v) { out += key + " " + std::to_string(v) + "\n"; };
  line("words", n);
  if (cap.file_words > n) line("words beyond the store", cap.file_words - n);
  out += "data TX1 " + std::to_string(data[0]) + " RX1 " + std::to_string(data[1]) + " TX2 " +
         std::to_string(data[2]) + " RX2 " + std::to_string(data[3]) + " other " + std::to_string(data[4]) + "\n";
  line("flagged data", flagged);
  line("idle pairs", idle_pairs);
  line("lone idle words", lone_idle);
  line("line status", status);
  line("channel information", chinfo);
  line("time-stamp words", stamps);
  line("break on", brk_on);
  line("break off", brk_off);
  line("overflow", overflow);
  line("undefined", undefined);
  line("lines", cap.lines->LinesCount());
  line("colmax", cap.lines->ColMax());
  if (first) {
    out += "first time stamp " + TimeStampText(*first) + "\n";
    out += "last time stamp " + TimeStampText(*last) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// How one frame is rendered: size, zoom, scroll position and the marks to show.
struct RenderFlags {
  std::string size = "1280x800";
  std::string scale = "1.0";
  std::string start_line = "0";
  std::string start_col = "0";
  bool mini_hex = false;
  std::vector<std::string> highlights;
  std::string select;
  bool print_color = false;
  bool print_black = false;
};

std::pair<int32_t, int32_t> ParseRange(const std::string& flag, const std::string& text, int32_t count) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) throw UsageError{flag + ": expected FIRST:LAST, got '" + text + "'"};
  const int32_t first = ParseDecimal(flag, text.substr(0, colon));
  const int32_t last = ParseDecimal(flag, text.substr(colon + 1));
  if (first < 0 || last < first || last >= count)
    throw UsageError{flag + ": range '" + text + "' is not within the " + std::to_string(count) + " displayed words"};
  return {first, last};
}

// Renders one frame as the window does and saves the front bitmap.
int RunRender(const std::string& file, const std::string& output, const ViewFlags& flags, const RenderFlags& rf) {
  int32_t width = 0, height = 0;
  {
    const auto x = Lower(rf.size).find('x');
    if (x == std::string::npos) throw UsageError{"--size: expected WxH, got '" + rf.size + "'"};
    width = ParseDecimal("--size", rf.size.substr(0, x));
    height = ParseDecimal("--size", rf.size.substr(x + 1));
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
      throw UsageError{"--size: '" + rf.size + "' is not between 1x1 and 16384x16384"};
  }
  double scale = 0;
  if (!ix::TIxIniFile::ParseFloat(rf.scale, scale) || !(scale >= 0.1 && scale <= 10))
    throw UsageError{"--scale: '" + rf.scale + "' is not a zoom between 0.1 and 10"};
  const int32_t start_line = ParseDecimal("--start-line", rf.start_line, 0, INT32_MAX);
  const int32_t start_col = ParseDecimal("--start-col", rf.start_col, 0, INT32_MAX);
  const std::string lower = Lower(output);
  if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".png")
    throw UsageError{"-o: the output file must end in .png: '" + output + "'"};

  Capture cap(file, flags);
  ix::TIxRawDataPlus& store = *cap.view;
  for (const auto& h : rf.highlights) {
    const auto [first, last] = ParseRange("--highlight", h, store.Count());
    for (int32_t p = first; p <= last; ++p) store.SetHighlight(p, ix::TIxRawDataPlus::kHighlighted);
    store.SetHighlight(first, store.Highlight(first) | ix::TIxRawDataPlus::kHitFirst);
    store.SetHighlight(last, store.Highlight(last) | ix::TIxRawDataPlus::kHitLast);
  }
  if (!rf.select.empty()) {
    const auto [first, last] = ParseRange("--select", rf.select, store.Count());
    store.SetSelection(first, last);
  }
  cap.draw_option.SetDrawMiniHex(rf.mini_hex);
  cap.draw_option.ModeSave();
  if (rf.print_black)
    cap.draw_option.ModePrintBlack();
  else if (rf.print_color)
    cap.draw_option.ModePrintColor();

  ix::TIxRenderingOption& rendering = cap.rendering;
  rendering.SetClientWidth(width);
  rendering.SetClientHeight(height);
  rendering.SetScale(static_cast<float>(scale));
  rendering.SetClientStartLineNo(start_line);
  rendering.SetClientStartColNo(start_col);
  cap.vm->UpdateSettings();
  cap.vm->Rendering();
  // Encoded in memory first, so that a failed write never leaves half an image behind.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!cap.vm->ViewRenderer().FrontImage().save(&buffer, "PNG"))
    throw ix::TIxFileError("cannot encode image \"" + output + "\"");
  ix::TIxAtomicFile::WriteWhole(output, "image \"" + output + "\"", png.constData(), static_cast<size_t>(png.size()));
  return 0;
}

// Writes the text export of the view, as the window's Export does.
int RunExport(const std::string& file, const std::string& output, const ViewFlags& flags) {
  Capture cap(file, flags);
  cap.vm->UpdateSettings();
  cap.vm->ExportToFile(output);
  return 0;
}

// What to search for, as typed into the search bar: exactly one of the three is given.
struct SearchFlags {
  CLI::Option* text = nullptr;
  CLI::Option* hex = nullptr;
  CLI::Option* timestamp = nullptr;
  std::string value;
};

// Marks every occurrence with the search thread's scan, then steps through the hits from the
// top as Find Next does: one line "FIRST LAST" (view-store indexes) per hit, then the count.
int RunSearch(const std::string& file, const ViewFlags& flags, const SearchFlags& sf) {
  const int given = (sf.text->count() > 0) + (sf.hex->count() > 0) + (sf.timestamp->count() > 0);
  if (given != 1) throw UsageError{"search: give one of --text, --hex or --timestamp"};
  ix::TIxTextHex th;
  ix::TIxSearchType type = ix::TIxSearchType::stData;
  if (sf.text->count() > 0) {
    th.SetText(sf.value);
  } else if (sf.hex->count() > 0) {
    th.SetHex(sf.value);
  } else {
    th.SetDec(sf.value);
    type = ix::TIxSearchType::stTimeStamp;
  }
  Capture cap(file, flags);
  std::string out;
  int64_t hits = 0;
  bool wrapped = false;
  ix::TIxEvent end_event;
  ix::TIxSearcherThread searcher(end_event, [&](std::unique_ptr<ix::TIxMessage> m) {
    if (m->ID == ix::rqSearchWrapToTop) wrapped = true;
    if (m->ID != ix::rqGotoHit) return;
    ++hits;
    AppendNumber(out, m->Param1);
    out += ' ';
    AppendNumber(out, m->Param2);
    out += '\n';
  });
  searcher.SetViewManager(cap.vm.get());
  searcher.HandleRequest(
      *ix::NewMessageObject(ix::srNewSearch, static_cast<int32_t>(type) | ix::srFromEnd, 0, th.Bytes()));
  while (!wrapped) {
    searcher.HandleRequest(*ix::NewMessageObject(ix::srFindNext));
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  out += "hits: ";
  AppendNumber(out, hits);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Opens a capture and saves it again, as the window's Open and Save do. A file larger than
// the store loses its last words on the way: the copy is written, the loss is told and the
// status is 1, so that no script takes the shorter copy for the whole capture.
int RunConvert(const std::string& file, const std::string& output) {
  Capture cap(file, ViewFlags{});
  cap.vm->SaveToFile(output);
  const int64_t kept = cap.all->Count();
  if (cap.file_words > kept) {
    std::cerr << "sentrova-cli: '" << file << "' holds " << cap.file_words << " words, more than the store takes: '"
              << output << "' has the first " << kept << ", the last " << cap.file_words - kept
              << " words are left out\n";
    return 1;
  }
  return 0;
}

// One line per attached FTDI device (chip interface).
int RunDevices() {
  ix::TIxEnumD2XX devices;
  if (devices.Count() == 0) std::cout << "no FTDI devices\n";
  for (int i = 0; i < devices.Count(); ++i) std::cout << devices.Items(i).GetText() << '\n';
  return 0;
}

// Prints the box's notifications as they come.
class TPrintNotify : public ix::TIxCommNotify {
 public:
  void Notify(const std::string& text) override { std::cout << text << std::endl; }
};

// Connects as the program does (stop, purge, identify), then writes the image. 0 when the box
// acknowledged it; 1 when it refused it or anything failed.
int RunFirmware(const std::string& box, const std::string& image) {
  std::unique_ptr<ix::TIxCommDeviceBasic> device;
  try {
    device = ix::NewCommDevice(box);
  } catch (const ix::TIxFileError&) {
    throw;
  } catch (const ix::TIxError& e) {
    throw UsageError{e.what()};
  }
  const std::string path = device->GetPath();
  ix::TIxCommIFDsvbox comm;
  comm.SetCommDevice(std::move(device));
  TPrintNotify notify;
  comm.SetNotify(&notify);
  if (const int32_t code = comm.Open(); code != 0) {
    std::cerr << "sentrova-cli: cannot open the box " << path << ": ret=" << code << " "
              << comm.GetCommDevice()->LastErrorText() << '\n';
    return 1;
  }
  std::cout << "Device Open Success. path=" << path << '\n';
  comm.GetCommDevice()->SetTimeOuts(50, 50);
  comm.exec_stop();
  comm.Purge();
  const std::string hwt = comm.exec_cmd_get_hwt();
  std::cout << "HardwareType = " << hwt << '\n';
  if (hwt.empty()) {
    std::cerr << "sentrova-cli: the box reports no hardware type\n";
    return 1;
  }
  uint16_t version = 0;
  const int32_t code = comm.exec_cmd_get_ver(version);
  std::cout << "FirmwareVersion = " << version << '\n';
  if (code != 0 || version == 0) {
    std::cerr << "sentrova-cli: the box reports no firmware version\n";
    return 1;
  }
  comm.exec_stop();
  comm.Purge();
  // An image that cannot be read is a failed update (status 1), not a usage error.
  bool ok = false;
  try {
    ok = comm.firm_write(image);
  } catch (const ix::TIxError& e) {
    comm.Close();
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return 1;
  }
  comm.Close();
  return ok ? 0 : 1;
}

// Channel settings as the box's text form shows them: "115200-8-N-1".
void ParseChannel(const std::string& flag, const std::string& text, ix::TIxCommOption& opt) {
  const auto parts = [&] {
    std::vector<std::string> p;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
      if (i == text.size() || text[i] == '-') p.push_back(text.substr(start, i - start)), start = i + 1;
    return p;
  }();
  if (parts.size() != 4) throw UsageError{flag + ": expected SPEED-DATA-PARITY-STOP (115200-8-N-1), got '" + text + "'"};
  const int32_t speed = ParseDecimal(flag, parts[0]);
  const int32_t data = ParseDecimal(flag, parts[1]);
  const int32_t stop = ParseDecimal(flag, parts[3]);
  const std::string parity = Lower(parts[2]);
  if (speed < 1 || speed > 0x3FFFFF || (data != 7 && data != 8) || (stop != 1 && stop != 2) ||
      (parity != "n" && parity != "o" && parity != "e"))
    throw UsageError{flag + ": not a channel setting the box takes: '" + text +
                     "' (speed 1..4194303, data bits 7 or 8, parity N, O or E, stop bits 1 or 2)"};
  opt.SetSpeed(speed);
  opt.SetDataLength(static_cast<uint8_t>(data));
  opt.SetParity(parity == "n" ? ix::TCommParity::cptNone
                              : (parity == "o" ? ix::TCommParity::cptOdd : ix::TCommParity::cptEven));
  opt.SetStopBit(static_cast<uint8_t>(stop));
}

struct RecordFlags {
  std::string box = "sim";
  std::string seconds = "10";
  std::string long_dir;
  std::string output;
  std::string ch1, ch2;
  std::string interval = "60";
};

std::atomic<bool> g_interrupted{false};

// Fails at once, before anything is recorded, when `path` cannot be written: a new file must
// be creatable in its folder (which also covers a save that writes beside the old file and
// renames it), and an existing one must be a writable regular file. Nothing is left behind.
void CheckCanCreate(const std::string& path) {
  namespace fs = std::filesystem;
  const auto fail = [&](const std::string& why) {
    throw ix::TIxFileError("cannot write capture file '" + path + "': " + why);
  };
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st)) {
    if (!fs::is_regular_file(st)) fail("not a regular file");
    if (::access(path.c_str(), W_OK) != 0) fail(std::strerror(errno));
  }
  const fs::path p(path);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string probe = (folder / ("." + p.filename().string() + ".probe-XXXXXX")).string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) fail(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
}

// The regular files in `folder` with their sizes; empty when it does not exist.
std::map<std::string, int64_t> FolderFiles(const std::string& folder) {
  std::map<std::string, int64_t> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code size_ec;
    if (!e.is_regular_file(size_ec)) continue;
    const auto size = e.file_size(size_ec);
    if (!size_ec) files[e.path().filename().string()] = static_cast<int64_t>(size);
  }
  return files;
}

// What the recording saw, told by the threads while it runs (any thread).
struct RecordNews {
  std::atomic<bool> store_full{false};
  std::atomic<bool> long_failed{false};
  std::mutex lock;
  std::string long_error;
};

// Records from a box with the real data and USB threads, as the window's record command does:
// it ends after --seconds, on Ctrl+C, when the store is full (the window stops there too) or
// when long recording fails (the user asked for the files; the capture so far is kept).
int RunRecord(const RecordFlags& rf) {
  const int32_t seconds = ParseDecimal("--seconds", rf.seconds, 1, 31 * 24 * 3600);
  const int32_t interval = ParseDecimal("--interval", rf.interval);
  if (interval != 1 && interval != 60) throw UsageError{"--interval: 1 or 60, not '" + rf.interval + "'"};
  ix::TIxCommOption ch[2];
  if (!rf.ch1.empty()) ParseChannel("--ch1", rf.ch1, ch[0]);
  if (!rf.ch2.empty()) ParseChannel("--ch2", rf.ch2, ch[1]);
  try {
    ix::BoxDeviceKind(rf.box);
    if (ix::BoxDeviceKind(rf.box) == ix::TBoxDeviceKind::bdkSim) ix::NewCommDevice(rf.box);
  } catch (const ix::TIxFileError&) {
    throw;
  } catch (const ix::TIxError& e) {
    throw UsageError{std::string("--box: ") + e.what()};
  }
  if (!rf.output.empty()) CheckCanCreate(rf.output);
  const std::map<std::string, int64_t> long_before = rf.long_dir.empty() ? std::map<std::string, int64_t>{}
                                                                         : FolderFiles(rf.long_dir);

  RecordNews news;
  ix::app_const::SetBoxSerial(rf.box);
  ix::TIxPlainUiBridge ui;
  ix::TIxDSVDataDecoder decoder;
  ix::TIxEvent end_event;
  ix::TIxDataThread thread(ui, decoder, end_event, {});
  ix::TIxOption& opt = thread.Option();
  opt.CommOptions(0).Assign(ch[0]);
  opt.CommOptions(1).Assign(ch[1]);
  opt.RecordOption().SetTimeStampInterval(interval);
  if (!rf.long_dir.empty()) opt.LongRecordOption().SetPath(rf.long_dir);
  ui.OnMemo = [&news](const std::string& text) {
    std::string reason;
    if (text == ix::kMemoCmdReqStop) {
      news.store_full = true;
    } else if (ix::ParseLongRecordErrorText(text, reason)) {
      std::lock_guard lock(news.lock);
      if (news.long_error.empty()) news.long_error = reason;
      news.long_failed = true;
    }
  };
  std::signal(SIGINT, [](int) { g_interrupted = true; });
  std::signal(SIGTERM, [](int) { g_interrupted = true; });
  thread.Start();

  ix::PostDataRequest(ix::NewMessage(ix::rqBoxStart, rf.long_dir.empty() ? 0 : 1));
  const auto failed = [&] {
    const auto calls = ui.Calls();
    return std::find(calls.begin(), calls.end(), "sync_fail_start") != calls.end();
  };
  while (thread.StartMarkers() == 0 && !failed() && !g_interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (thread.StartMarkers() == 0) {
    std::string reason = "the box did not start";
    for (const auto& m : ui.Memos())
      if (m.find("Failed") != std::string::npos || m.rfind("Connect failed", 0) == 0 || m.rfind("HardwareType", 0) == 0 ||
          m.rfind("FirmwareVersion", 0) == 0)
        reason = m;
    std::cerr << "sentrova-cli: cannot connect to the box " << rf.box << ": " << reason << '\n';
    return 1;
  }

  ix::TIxViewManager& vm = thread.ViewManager();
  const auto start = std::chrono::steady_clock::now();
  int64_t last_words = 0;
  auto last_report = start;
  bool lost = false;
  while (!g_interrupted && !news.store_full && !news.long_failed &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (thread.StopMarkers() > 0) {
      lost = true;  // the box went away
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_report >= std::chrono::seconds(1)) {
      // Received words only grow; the store's count drops when long recording empties it.
      int64_t words = 0, kept = 0, lines = 0;
      {
        // The line list is the data thread's: read under the view manager's lock.
        std::lock_guard lock(vm.ViewManagerLock());
        words = vm.WordsReceived();
        kept = vm.AllRawData().Count();
        lines = vm.LinesCount();
      }
      const double dt = std::chrono::duration<double>(now - last_report).count();
      std::cerr << "recording: " << words << " words, " << static_cast<int64_t>((words - last_words) * 2 / dt)
                << " bytes/s, " << kept << " in the capture, " << lines << " lines\n";
      last_words = words;
      last_report = now;
    }
  }
  if (!lost) {
    ix::PostDataRequest(ix::NewMessage(ix::rqBoxStop));
    const auto stop_asked = std::chrono::steady_clock::now();
    while (thread.StopMarkers() == 0 && std::chrono::steady_clock::now() - stop_asked < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int64_t received = 0, dropped = 0, in_capture = 0, lines = 0;
  {
    std::lock_guard lock(vm.ViewManagerLock());
    received = vm.WordsReceived();
    dropped = vm.WordsDropped();
    in_capture = vm.AllRawData().Count();
    lines = vm.LinesCount();
  }
  int64_t long_bytes = 0;
  if (!rf.long_dir.empty())
    for (const auto& [name, size] : FolderFiles(rf.long_dir)) {
      const auto before = long_before.find(name);
      if (before == long_before.end()) long_bytes += size;
    }

  if (news.store_full)
    std::cerr << "sentrova-cli: the store is full (" << in_capture << " words): recording stopped\n";
  if (news.long_failed) {
    std::lock_guard lock(news.lock);
    std::cerr << "sentrova-cli: long recording failed: " << news.long_error << "; recording stopped\n";
  }
  std::string saved;
  int status = lost || news.long_failed ? 1 : 0;
  if (!rf.output.empty()) {
    try {
      vm.SaveToFile(rf.output);
      saved = ", saved to " + rf.output;
    } catch (const ix::TIxFileError& e) {
      std::cerr << "sentrova-cli: " << e.what() << '\n';
      status = 1;
    }
  }
  std::cerr << (lost ? "box lost: " : "recorded: ") << received << " words received in " << static_cast<int64_t>(elapsed)
            << " s (" << static_cast<int64_t>(received * 2 / std::max(elapsed, 0.001)) << " bytes/s), " << in_capture
            << " in the capture (" << lines << " lines), " << long_bytes / 2
            << " written to long-record files, " << dropped << " dropped" << saved << '\n';
  return status;
}

// Writes what a diagnostics generator adds to an empty capture, run as its debug command is.
int RunGenerate(const std::string& name, const std::string& output) {
  const ix::TIxDebugGenerator* gen = ix::FindDebugGenerator(name);
  if (!gen) {
    std::string known;
    for (const auto& g : ix::DebugGenerators()) known += (known.empty() ? "" : ", ") + std::string(g.Text);
    throw UsageError{"unknown generator '" + name + "' (use " + known + ")"};
  }
  ix::TIxViewOption view_option;
  ix::TIxDrawOption draw_option;
  ix::TIxRenderingOption rendering;
  ix::TIxDSVDataDecoder decoder;
  ix::TIxViewManagerTest vm(view_option, draw_option, rendering, decoder);
  vm.RunDebugRequest(gen->ID, gen->Param1);
  vm.SaveToFile(output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"sentrova-cli: the Sentrova serial-line monitor without a window"};
  app.require_subcommand(1);

  std::string mode = "hex";
  std::vector<std::string> words;
  CLI::App* decode = app.add_subcommand("decode", "Decode capture words into their cell texts, one line each");
  decode->add_option("--mode", mode, "Decode mode of data bytes: hex, dec, ascii, sjis or utf8")
      ->capture_default_str();
  decode->add_option("WORD", words, "16-bit capture words in hexadecimal, with or without 0x")->required();

  std::string file;
  ViewFlags view_flags;
  CLI::App* lines = app.add_subcommand("lines", "Print the display lines of a capture file: ROW START END COUNT LINENO");
  lines->add_option("FILE", file, "Capture file")->required();
  AddViewFlags(lines, view_flags);
  CLI::App* info = app.add_subcommand("info", "Print word counts, display lines and time stamps of a capture file");
  info->add_option("FILE", file, "Capture file")->required();
  AddViewFlags(info, view_flags);

  std::string output;
  RenderFlags render_flags;
  CLI::App* render = app.add_subcommand("render", "Render one frame of a capture file's view to a PNG image");
  render->add_option("FILE", file, "Capture file")->required();
  render->add_option("-o,--output", output, "PNG file to write")->required();
  AddViewFlags(render, view_flags);
  render->add_option("--size", render_flags.size, "Image size WxH in pixels, 1x1..16384x16384")->capture_default_str();
  render->add_option("--scale", render_flags.scale, "Zoom, 0.1..10 (1.0 = 100 %)")->capture_default_str();
  render->add_option("--start-line", render_flags.start_line, "First display line shown (0-based), 0..2147483647")
      ->capture_default_str();
  render->add_option("--start-col", render_flags.start_col, "Columns scrolled away on the left, 0..2147483647")
      ->capture_default_str();
  render->add_flag("--mini-hex", render_flags.mini_hex, "Also show each byte's hex value small in its cell");
  render->add_option("--highlight", render_flags.highlights, "Mark view-store words FIRST:LAST as a search hit");
  render->add_option("--select", render_flags.select, "Make view-store words FIRST:LAST the selected hit");
  auto* pc = render->add_flag("--print-color", render_flags.print_color, "Print colours on a white background");
  auto* pb = render->add_flag("--print-black", render_flags.print_black, "Black and white, as printed in black");
  pc->excludes(pb);

  CLI::App* convert = app.add_subcommand("convert", "Open a capture file and save it again (Open, then Save)");
  convert->add_option("IN", file, "Capture file to open")->required();
  convert->add_option("-o,--output", output, "Capture file to write")->required();

  RecordFlags record_flags;
  CLI::App* record = app.add_subcommand("record", "Record from a box with the real threads, then save the capture");
  record->add_option("--box", record_flags.box, "Box: an FTDI box name, sim[:SCENARIO,OPTION...] or tcp:HOST:PORT")
      ->capture_default_str();
  record->add_option("--seconds", record_flags.seconds,
                     "How long to record, 1..2678400 (Ctrl+C stops earlier; so does a full store unless "
                     "--long is given)")
      ->capture_default_str();
  record->add_option("--long", record_flags.long_dir,
                     "Long recording into this folder (created if missing); a failure of it ends the recording "
                     "with status 1");
  record->add_option("-o,--output", record_flags.output,
                     "Capture file to save at the end; checked before recording starts");
  record->add_option("--ch1", record_flags.ch1, "CH1 settings, e.g. 115200-8-N-1");
  record->add_option("--ch2", record_flags.ch2, "CH2 settings, e.g. 9600-7-E-2");
  record->add_option("--interval", record_flags.interval, "Time stamp every 1 or 60 seconds")->capture_default_str();

  CLI::App* exp = app.add_subcommand("export", "Write the view of a capture file as the window's text export");
  exp->add_option("FILE", file, "Capture file")->required();
  exp->add_option("-o,--output", output, "Text file to write")->required();
  AddViewFlags(exp, view_flags);
  SearchFlags search_flags;
  CLI::App* search = app.add_subcommand(
      "search", "Find every occurrence in a capture file's view: one line FIRST LAST per hit, then the count");
  search->add_option("FILE", file, "Capture file")->required();
  search_flags.text = search->add_option("--text", search_flags.value,
                                         "Text to find; \\\\ is a backslash, \\41 the character 0x41 (code page 932)");
  search_flags.hex = search->add_option("--hex", search_flags.value, "Data bytes to find in hexadecimal, e.g. \"41 42\"");
  search_flags.timestamp =
      search->add_option("--timestamp", search_flags.value, "Time-stamp values to find in decimal, e.g. \"24 5\"");
  AddViewFlags(search, view_flags);
  app.add_subcommand("devices", "List the attached FTDI devices, one line each");
  CLI::App* devices = app.get_subcommand("devices");

  std::string box = ix::app_const::BoxSerial();
  std::string image;
  CLI::App* firmware = app.add_subcommand("firmware", "Write a firmware image into the box");
  firmware->add_option("--box", box, "Box name: an FTDI box name, sim[:SCENARIO,OPTION...] or tcp:HOST:PORT")
      ->capture_default_str();
  firmware->add_option("IMAGE", image, "Firmware image file (at most 65535 bytes)")->required();

  std::string generator;
  CLI::App* generate = app.add_subcommand("generate", "Write the words of a diagnostics generator as a capture file");
  generate->add_option("NAME", generator, "Debug command text, e.g. DataGen1, \"Gen 256words\", TestIdle1 (case and "
                                          "blanks do not matter)")
      ->required();
  generate->add_option("-o,--output", output, "Capture file to write")->required();

  try {
    app.parse(argc, argv);
    if (*decode) return RunDecode(mode, words);
    if (*render || *record) {
      // Views are drawn with the system's fonts, which need a GUI application object.
      if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        ix::DebugOut("Qt " + message.toStdString());
      });
      int qt_argc = 1;
      QGuiApplication gui(qt_argc, argv);
      if (*render) return RunRender(file, output, view_flags, render_flags);
      return RunRecord(record_flags);
    }
    if (*exp) return RunExport(file, output, view_flags);
    if (*search) return RunSearch(file, view_flags, search_flags);
    if (*convert) return RunConvert(file, output);
    if (*generate) return RunGenerate(generator, output);
    if (*lines) return RunLines(file, view_flags);
    if (*info) return RunInfo(file, view_flags);
    if (*devices) return RunDevices();
    if (*firmware) return RunFirmware(box, image);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-')
      std::cerr << "sentrova-cli: unknown command '" << argv[1] << "' (see sentrova-cli --help)\n";
    else
      std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kUsageError;
  } catch (const UsageError& e) {
    std::cerr << "sentrova-cli: " << e.message << '\n';
    return kUsageError;
  } catch (const ix::TIxConvertError& e) {
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kUsageError;
  } catch (const ix::TIxFileError& e) {
    // A file that cannot be read or written is a failure of the work, not of the arguments.
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kWorkFailed;
  } catch (const std::exception& e) {
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
