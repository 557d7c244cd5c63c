#pragma once
// Debug output: every diagnostic line of the system goes through DebugOut. By default lines
// are appended to the log file (see DebugLogPath) and, when SENTROVA_DEBUG is set, echoed to
// standard error. Tests install a sink to read them. Thread-safe.
#include <functional>
#include <string>
#include <string_view>

namespace ix {

using DebugSink = std::function<void(std::string_view)>;

void DebugOut(std::string_view line);

// Replaces the sink (an empty function restores the default) and returns the previous one.
DebugSink SetDebugSink(DebugSink sink);

// $XDG_STATE_HOME/sentrova/sentrova.log, or ~/.local/state/sentrova/sentrova.log.
std::string DebugLogPath();

}  // namespace ix
