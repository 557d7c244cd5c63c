/*
 * Thin wrappers over Linux serial ioctls using termios2, whose BOTHER flag lets any integer speed
 * be set. Open accepts only descriptors that answer TCGETS2, and Configure puts a port into raw
 * mode with the given format. The other helpers read the speed, set low latency, read modem lines
 * and error counters, and open a pseudo-terminal master. Failures come back as strerror text.
 */
#include "boxsim/sources/IxSerialPort.h"

// termios2 comes from the kernel's headers; glibc's <termios.h> would clash with them.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ix::serialport {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

// Data bit counts other than 5, 6 or 7 give 8.
tcflag_t SizeFlag(uint8_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

int Open(const std::string& path, bool writable, std::string& error) {
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText();
    return -1;
  }
  struct termios2 t {};
  // A descriptor that refuses TCGETS2 is not a serial port and is closed.
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    error = "not a serial port (" + ErrnoText() + ")";
    ::close(fd);
    return -1;
  }
  return fd;
}

void Close(int fd) {
  if (fd >= 0) ::close(fd);
}

bool Configure(int fd, const TIxLineFormat& format, bool mark_errors, std::string& error) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    error = ErrnoText();
    return false;
  }
  // With error marking, INPCK and PARMRK make the driver put bad characters into the byte stream
  // as escape sequences; every other input flag is cleared.
  t.c_iflag = mark_errors ? (INPCK | PARMRK) : 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  // BOTHER in both speed fields makes c_ispeed and c_ospeed plain baud numbers. Parity 1 is odd,
  // and any other non-zero value is even.
  t.c_cflag = CREAD | CLOCAL | SizeFlag(format.DataBits) | BOTHER | (BOTHER << IBSHIFT);
  if (format.Parity != 0) t.c_cflag |= PARENB | (format.Parity == 1 ? PARODD : 0);
  if (format.StopBits >= 2) t.c_cflag |= CSTOPB;
  t.c_ispeed = static_cast<speed_t>(format.Speed);
  t.c_ospeed = static_cast<speed_t>(format.Speed);
  std::memset(t.c_cc, 0, sizeof t.c_cc);
  // VMIN 1 and VTIME 0 let a read return as soon as one byte is there.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    error = ErrnoText();
    return false;
  }
  return true;
}

int ActualSpeed(int fd) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
  return static_cast<int>(t.c_ispeed);
}

bool RequestLowLatency(int fd) {
  struct serial_struct s {};
  if (::ioctl(fd, TIOCGSERIAL, &s) != 0) return false;
  s.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &s) == 0;
}

bool ModemLines(int fd, int& tiocm) { return ::ioctl(fd, TIOCMGET, &tiocm) == 0; }

bool Counters(int fd, TIxLineCounters& counters) {
  struct serial_icounter_struct c {};
  if (::ioctl(fd, TIOCGICOUNT, &c) != 0) return false;
  counters.Frame = static_cast<uint32_t>(c.frame);
  counters.Parity = static_cast<uint32_t>(c.parity);
  counters.Break = static_cast<uint32_t>(c.brk);
  counters.Overrun = static_cast<uint32_t>(c.overrun);
  counters.BufOverrun = static_cast<uint32_t>(c.buf_overrun);
  return true;
}

int OpenPseudoTerminal(std::string& slave_path, std::string& error) {
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "no pseudo-terminal: " + ErrnoText();
    return -1;
  }
  char name[128];
  // O_NONBLOCK is set afterwards with fcntl, as it is not passed to posix_openpt here.
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    error = "no pseudo-terminal: " + ErrnoText();
    ::close(fd);
    return -1;
  }
  slave_path = name;
  return fd;
}

}  // namespace ix::serialport
