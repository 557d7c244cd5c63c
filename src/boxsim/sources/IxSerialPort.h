#pragma once
// The operating system's side of a serial port, for the sources that read real ports: open
// without becoming the controlling terminal, raw settings from a channel's format with any
// speed the driver takes (termios2 with BOTHER), error marking by the line discipline, the
// driver's low-latency mode, modem inputs and error counters where the driver has them, and
// pseudo-terminals for the proxy. Linux only. Failures come back as text naming the reason.
#include <string>

#include "boxsim/sources/IxLineMarks.h"
#include "boxsim/sources/IxTrafficSource.h"

namespace ix::serialport {

// A non-blocking descriptor, or -1 with `error` set ("No such file or directory", ...). Opening
// drives the outputs no more than the kernel does on every open.
int Open(const std::string& path, bool writable, std::string& error);
void Close(int fd);

// Raw, no echo, no flow control, receiver on, modem status ignored for open and hang-up; the
// outputs stay as they are on close. With `mark_errors` parity and framing errors and breaks
// are marked (PARMRK, INPCK) instead of dropped.
bool Configure(int fd, const TIxLineFormat& format, bool mark_errors, std::string& error);
// The speed the driver actually set, 0 when it cannot be read.
int ActualSpeed(int fd);
// Asks the driver to hand over received bytes at once; false where it has no such mode.
bool RequestLowLatency(int fd);

// TIOCM_* bits of the modem lines; false for a port without them (a pseudo-terminal).
bool ModemLines(int fd, int& tiocm);
// The driver's error counters; false where the driver keeps none.
bool Counters(int fd, TIxLineCounters& counters);

// A new pseudo-terminal: the master's descriptor (non-blocking), its slave's path in
// `slave_path`; -1 with `error` set on failure.
int OpenPseudoTerminal(std::string& slave_path, std::string& error);

}  // namespace ix::serialport
