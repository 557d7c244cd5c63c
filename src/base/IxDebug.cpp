/*
 * Each line goes to whichever sink is current: a sink installed with SetDebugSink, or, while the
 * stored function is empty, the default sink, which stamps the line with local time, appends it to
 * the log file and may echo it to standard error. The mutex and the current sink are
 * function-local statics, so both exist on first use. DebugOut and SetDebugSink take the same
 * mutex, so a sink is never swapped while a line is being written.
 */
#include "base/IxDebug.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace ix {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

DebugSink& CurrentSink() {
  static DebugSink sink;
  return sink;
}

std::string TimeText() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The millisecond part of the current second, printed as three digits: 7 ms past 12:03:04 gives
  // "12:03:04.007".
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// The default sink keeps the log file open for the life of the process; a log that cannot
// be written must never stop the program, so failures only end the file output.
void DefaultSink(std::string_view line) {
  static std::ofstream file;
  static bool tried = false;
  // Opening is tried once only; if it fails, `file` stays false and later lines reach only
  // standard error, and only while SENTROVA_DEBUG is set.
  if (!tried) {
    tried = true;
    std::error_code ec;
    std::filesystem::path p = DebugLogPath();
    std::filesystem::create_directories(p.parent_path(), ec);
    file.open(p, std::ios::app);
  }
  std::string stamped = TimeText() + " " + std::string(line) + "\n";
  if (file) {
    file << stamped;
    file.flush();
  }
  // The variable is read for every line, so setting or clearing it takes effect at once.
  if (std::getenv("SENTROVA_DEBUG")) std::fputs(stamped.c_str(), stderr);
}

}  // namespace

std::string DebugLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  // An empty XDG_STATE_HOME counts as unset, and a missing or empty HOME falls back to /tmp,
  // giving /tmp/.local/state/sentrova/sentrova.log.
  if (state && *state) {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state";
  }
  return (base / "sentrova" / "sentrova.log").string();
}

void DebugOut(std::string_view line) {
  std::lock_guard lock(SinkMutex());
  // The sink runs while the lock is held, so lines from different threads never interleave.
  if (CurrentSink())
    CurrentSink()(line);
  else
    DefaultSink(line);
}

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard lock(SinkMutex());
  DebugSink old = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return old;
}

}  // namespace ix
