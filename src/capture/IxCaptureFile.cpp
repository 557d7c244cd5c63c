#include "capture/IxCaptureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "capture/IxError.h"
#include "capture/IxRawData.h"

namespace ix {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& fname, int err) {
  throw TIxFileError(std::string(what) + " capture file '" + fname + "': " + std::strerror(err));
}

// Closes the descriptor when the scope ends, also on an exception.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Closes now and returns close's result (errno set on failure).
  int Close() {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd);
  }

 private:
  int FFd;
};

// Reads up to `size` bytes, continuing short reads; stops early only at the end of the file.
size_t ReadFully(int fd, uint8_t* buf, size_t size, const std::string& fname) {
  size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(fd, buf + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", fname, errno);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

void WriteFully(int fd, const uint8_t* data, size_t size, const std::string& fname) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", fname, errno);
    }
    // Retrying a write that stored nothing could loop for ever on a full medium.
    if (w == 0) throw TIxFileError("cannot write capture file '" + fname + "': no bytes were written");
    data += w;
    size -= static_cast<size_t>(w);
  }
}

void WriteWords(int fd, const uint16_t* words, int32_t count, const std::string& fname) {
  if constexpr (std::endian::native == std::endian::little) {
    WriteFully(fd, reinterpret_cast<const uint8_t*>(words), static_cast<size_t>(count) * 2, fname);
  } else {
    uint8_t buf[kCaptureFileChunk];
    for (int32_t done = 0; done < count;) {
      const int32_t n = std::min(count - done, kCaptureFileChunk / 2);
      for (int32_t k = 0; k < n; ++k) {
        buf[2 * k] = static_cast<uint8_t>(words[done + k] & 0xFF);
        buf[2 * k + 1] = static_cast<uint8_t>(words[done + k] >> 8);
      }
      WriteFully(fd, buf, static_cast<size_t>(n) * 2, fname);
      done += n;
    }
  }
}

}  // namespace

int64_t ReadCaptureFile(const std::string& fname, const TIxCaptureWordSink& add) {
  TFd fd(::open(fname.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) Fail("cannot open", fname, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) Fail("cannot open", fname, errno);
  // The size is taken once: words appended while reading (a long-record file still being
  // written) belong to a later open.
  int64_t remaining = st.st_size;
  int64_t total = 0;
  uint8_t bytes[kCaptureFileChunk];
  uint16_t words[kCaptureFileChunk / 2];
  while (remaining > 0) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, kCaptureFileChunk));
    const size_t got = ReadFully(fd.Get(), bytes, chunk, fname);
    const int32_t n = static_cast<int32_t>(got / 2);
    for (int32_t k = 0; k < n; ++k) words[k] = static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    if (n > 0) add(words, n);
    total += n;
    if (got < chunk) break;  // the file got shorter while we read it
    remaining -= static_cast<int64_t>(chunk);
  }
  return total;
}

int64_t ReadCaptureFile(const std::string& fname, TIxRawData& store) {
  return ReadCaptureFile(fname, [&store](const uint16_t* words, int32_t count) { store.AddBlock(words, count); });
}

void WriteCaptureFile(const std::string& fname, const uint16_t* words, int32_t count) {
  TFd fd(::open(fname.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.Get() < 0) Fail("cannot create", fname, errno);
  try {
    WriteWords(fd.Get(), words, std::max(count, 0), fname);
    if (fd.Close() != 0) Fail("cannot write", fname, errno);
  } catch (...) {
    // Only a regular file is removed: a device, pipe or symbolic link named by the user stays.
    struct stat st {};
    if (::lstat(fname.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(fname.c_str());
    throw;
  }
}

void WriteCaptureFile(const std::string& fname, const TIxRawData& store) {
  WriteCaptureFile(fname, store.DataPtr(), store.Count());
}

}  // namespace ix
