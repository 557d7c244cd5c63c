// What a capture file holds: its display lines (lines), its word statistics (info) and the
// hits of a search (search). Given a long-record folder, info and search read it as one
// capture (CliFolder.cpp).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "CliCapture.h"
#include "CliCommands.h"
#include "CliFolder.h"
#include "base/IxRequestId.h"
#include "capture/IxWordSummary.h"
#include "threads/IxSearcherThread.h"
#include "threads/IxTextHex.h"

namespace ix::cli {
namespace {

struct QueryFlags {
  std::string file;
  ViewFlags view;
};

// One row per display line: RowNumber IndexStart IndexEnd Count CurrentLineNo.
int RunLines(const QueryFlags& f) {
  const Capture cap(f.file, f.view);
  std::string out;
  const TIxViewData& lines = *cap.lines;
  for (int32_t i = 0; i < lines.LinesCount(); ++i) {
    const TIxViewLine& line = lines.Line(i);
    for (int64_t v :
         {int64_t{i} + 1, int64_t{line.IndexStart()}, int64_t{line.IndexEnd()}, int64_t{line.Count()}}) {
      AppendNumber(out, v);
      out += ' ';
    }
    AppendNumber(out, line.CurrentLineNo());
    out += '\n';
    FlushLarge(out);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Word statistics of the capture, its display lines and its first and last time stamp.
int RunInfo(const QueryFlags& f) {
  if (std::filesystem::is_directory(f.file)) return RunFolderInfo(f.file);
  const Capture cap(f.file, f.view);
  const TIxWordSummary s = SummarizeWords(cap.all->DataPtr(), cap.all->Count());
  std::string out;
  auto line = [&out](const std::string& key, int64_t v) { out += key + " " + std::to_string(v) + "\n"; };
  line("words", s.Words);
  if (cap.file_words > s.Words) line("words beyond the store", cap.file_words - s.Words);
  out += "data TX1 " + std::to_string(s.Data[0]) + " RX1 " + std::to_string(s.Data[1]) + " TX2 " +
         std::to_string(s.Data[2]) + " RX2 " + std::to_string(s.Data[3]) + " other " +
         std::to_string(s.Data[4]) + "\n";
  line("flagged data", s.FlaggedData);
  line("idle pairs", s.IdlePairs);
  line("lone idle words", s.LoneIdle);
  line("line status", s.LineStatus);
  line("channel information", s.ChannelInfo);
  line("time-stamp words", s.TimeStampWords);
  line("break on", s.BreakOn);
  line("break off", s.BreakOff);
  line("overflow", s.Overflow);
  line("undefined", s.Undefined);
  line("lines", cap.lines->LinesCount());
  line("colmax", cap.lines->ColMax());
  if (s.FirstTimeStamp) {
    out += "first time stamp " + TimeStampText(*s.FirstTimeStamp) + "\n";
    out += "last time stamp " + TimeStampText(*s.LastTimeStamp) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// What to search for, as typed into the search bar: exactly one of the three is given.
struct SearchFlags {
  std::string file;
  ViewFlags view;
  CLI::Option* text = nullptr;
  CLI::Option* hex = nullptr;
  CLI::Option* timestamp = nullptr;
  std::string value;
};

// Marks every occurrence with the search thread's scan, then steps through the hits from the
// top as Find Next does: one line "FIRST LAST" (view-store indexes) per hit, then the count.
int RunSearch(const SearchFlags& sf) {
  const int given = (sf.text->count() > 0) + (sf.hex->count() > 0) + (sf.timestamp->count() > 0);
  if (given != 1) throw UsageError{"search: give one of --text, --hex or --timestamp"};
  TIxTextHex th;
  TIxSearchType type = TIxSearchType::stData;
  if (sf.text->count() > 0) {
    th.SetText(sf.value);
  } else if (sf.hex->count() > 0) {
    th.SetHex(sf.value);
  } else {
    th.SetDec(sf.value);
    type = TIxSearchType::stTimeStamp;
  }
  if (std::filesystem::is_directory(sf.file))
    return RunFolderSearch(sf.file, th.Bytes(), type == TIxSearchType::stTimeStamp);
  Capture cap(sf.file, sf.view);
  std::string out;
  int64_t hits = 0;
  bool wrapped = false;
  TIxEvent end_event;
  TIxSearcherThread searcher(end_event, [&](std::unique_ptr<TIxMessage> m) {
    if (m->ID == rqSearchWrapToTop) wrapped = true;
    if (m->ID != rqGotoHit) return;
    ++hits;
    AppendNumber(out, m->Param1);
    out += ' ';
    AppendNumber(out, m->Param2);
    out += '\n';
  });
  searcher.SetViewManager(cap.vm.get());
  searcher.HandleRequest(
      *NewMessageObject(srNewSearch, static_cast<int32_t>(type) | srFromEnd, 0, th.Bytes()));
  while (!wrapped) {
    searcher.HandleRequest(*NewMessageObject(srFindNext));
    FlushLarge(out);
  }
  out += "hits: ";
  AppendNumber(out, hits);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

namespace {

// A command that takes one capture file and the view flags.
void AddFileQuery(CLI::App& app, TCliCommands& commands, const char* name, const char* help,
                  int (*run)(const QueryFlags&)) {
  auto f = std::make_shared<QueryFlags>();
  CLI::App* cmd = app.add_subcommand(name, help);
  cmd->add_option("FILE", f->file, "Capture file")->required();
  AddViewFlags(cmd, f->view);
  commands.push_back({cmd, [f, run] { return run(*f); }});
}

}  // namespace

void AddLinesCommand(CLI::App& app, TCliCommands& commands) {
  AddFileQuery(app, commands, "lines",
               "Print the display lines of a capture file: ROW START END COUNT LINENO", RunLines);
}

void AddInfoCommand(CLI::App& app, TCliCommands& commands) {
  AddFileQuery(app, commands, "info",
               "Print word counts, display lines and time stamps of a capture file; for a long-record folder "
               "one line per file, the totals and the gaps between files",
               RunInfo);
}

void AddSearchCommand(CLI::App& app, TCliCommands& commands) {
  auto f = std::make_shared<SearchFlags>();
  CLI::App* cmd = app.add_subcommand(
      "search",
      "Find every occurrence in a capture file's view: one line FIRST LAST per hit, then the count; in a "
      "long-record folder: one line FILE INDEX TIME per hit, across all its files");
  cmd->add_option("FILE", f->file, "Capture file or long-record folder")->required();
  f->text = cmd->add_option("--text", f->value,
                            "Text to find; \\\\ is a backslash, \\41 the character 0x41 (code page 932)");
  f->hex = cmd->add_option("--hex", f->value, "Data bytes to find in hexadecimal, e.g. \"41 42\"");
  f->timestamp =
      cmd->add_option("--timestamp", f->value, "Time-stamp values to find in decimal, e.g. \"24 5\"");
  AddViewFlags(cmd, f->view);
  commands.push_back({cmd, [f] { return RunSearch(*f); }});
}

}  // namespace ix::cli
