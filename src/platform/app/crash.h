#pragma once
// What a crash leaves behind: a backtrace in the log folder, and a line on
// the terminal telling the player where it is.
#include <string>

namespace ht {

// From now on a fatal signal (segmentation fault, abort, bus error, bad
// instruction, arithmetic fault) writes crash.txt in `folder` (the log
// folder) with the signal and a backtrace, writes out the log lines held in
// memory, says on stderr where the report is, and ends the process as the
// signal would have. Calling it again moves the report to the new folder.
void installCrashHandler(const std::string& folder);

// The report's path once installed, else empty.
const std::string& crashReportPath();

// From now on SIGTERM and SIGINT (the session ending, Ctrl+C) only ask the
// game to stop; the run ends at its next frame as closing the window does.
void watchStopSignals();
bool stopSignalled();

}  // namespace ht
