/*
 * Reads and writes capture files as bare little-endian 16-bit words. The reader opens only regular
 * files and keeps the size found at open; ReadCaptureFile reads up to that size in chunks of
 * kCaptureFileChunk bytes, builds each word low byte first and hands the whole words to a sink, a
 * raw-data store being one such sink. Writing goes through TIxAtomicFile, committed only after
 * every word was written, copying memory as it is on little-endian hosts and swapping bytes
 * through a buffer on others.
 */
#include "capture/IxCaptureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/IxAtomicFile.h"
#include "base/IxError.h"
#include "capture/IxRawData.h"

namespace ix {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& fname, int err) {
  throw TIxFileError(std::string(what) + " capture file '" + fname + "': " + std::strerror(err));
}

// A directory is reported with the text of EISDIR; any other non-regular kind is named in the
// message.
void RequireRegular(const struct stat& st, const std::string& fname) {
  if (S_ISREG(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) Fail("cannot open", fname, EISDIR);
  const char* kind = S_ISFIFO(st.st_mode)   ? "a pipe"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "another kind of file";
  throw TIxFileError("cannot open capture file '" + fname + "': not a regular file but " + kind);
}

void WriteWords(TIxAtomicFile& file, const uint16_t* words, int32_t count, const TIxProgress& progress) {
  // Words per progress report: 1 MiB / 2 = 524288.
  constexpr int32_t kPiece = static_cast<int32_t>(kCaptureFileProgressBytes / 2);
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kPiece);
    // On a little-endian host the words in memory already have the file's byte order.
    if constexpr (std::endian::native == std::endian::little) {
      file.Write(words + done, static_cast<size_t>(n) * 2);
    } else {
      // Other hosts write through a 4096-byte buffer, up to 2048 words at a time.
      uint8_t buf[kCaptureFileChunk];
      for (int32_t k = 0; k < n;) {
        const int32_t m = std::min(n - k, kCaptureFileChunk / 2);
        for (int32_t j = 0; j < m; ++j) {
          buf[2 * j] = static_cast<uint8_t>(words[done + k + j] & 0xFF);
          buf[2 * j + 1] = static_cast<uint8_t>(words[done + k + j] >> 8);
        }
        file.Write(buf, static_cast<size_t>(m) * 2);
        k += m;
      }
    }
    done += n;
    // Progress here counts words, not bytes.
    if (progress) progress(done, count);
  }
}

}  // namespace

TIxCaptureFileReader::TIxCaptureFileReader(const std::string& fname) : FName(fname) {
  // The check is repeated on the open file, and O_NONBLOCK keeps an open that races with a
  // swap of the name from waiting on a pipe.
  struct stat st {};
  // Checking the name before opening refuses a pipe or device without ever opening it.
  if (::stat(fname.c_str(), &st) != 0) Fail("cannot open", fname, errno);
  RequireRegular(st, fname);
  FFd = ::open(fname.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (FFd < 0) Fail("cannot open", fname, errno);
  // The descriptor is checked again, since the name may point to another file by now.
  if (::fstat(FFd, &st) != 0) {
    // Saved before ::close, which may overwrite errno.
    const int err = errno;
    ::close(FFd);
    Fail("cannot open", fname, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(FFd);
    // Throws the matching message, after the descriptor was closed.
    RequireRegular(st, fname);
  }
  // The size is taken once; bytes appended later are never read through this reader.
  FSize = st.st_size;
  ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TIxCaptureFileReader::~TIxCaptureFileReader() { ::close(FFd); }

void TIxCaptureFileReader::Seek(int64_t byte) {
  if (::lseek(FFd, byte, SEEK_SET) < 0) Fail("cannot read", FName, errno);
}

// Short reads and EINTR are continued, so fewer bytes than asked come back only when read returns
// 0.
size_t TIxCaptureFileReader::Read(uint8_t* buf, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(FFd, buf + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", FName, errno);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

int64_t ReadCaptureFile(const std::string& fname, const TIxCaptureWordSink& add,
                        const TIxProgress& progress) {
  TIxCaptureFileReader file(fname);
  const int64_t size = file.Size();
  int64_t remaining = size;
  int64_t total = 0;
  int64_t told = 0;
  uint8_t bytes[kCaptureFileChunk];
  uint16_t words[kCaptureFileChunk / 2];
  while (remaining > 0) {
    // Chunks never go past the size taken at open, so a file still growing is read only up to that
    // size.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, kCaptureFileChunk));
    const size_t got = file.Read(bytes, chunk);
    // Only the last chunk can be odd, and its odd byte is dropped: a 4097-byte file gives a 1-byte
    // last chunk and no word from it.
    const int32_t n = static_cast<int32_t>(got / 2);
    // Low byte first, whatever the host's byte order.
    for (int32_t k = 0; k < n; ++k) words[k] = static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    if (n > 0) add(words, n);
    total += n;
    if (got < chunk) break;  // the file got shorter while we read it
    remaining -= static_cast<int64_t>(chunk);
    // Told after each further MiB since the last report, and once more with (size, size) at the
    // end, even when the file turned out shorter.
    if (progress && size - remaining - told >= kCaptureFileProgressBytes) {
      told = size - remaining;
      progress(told, size);
    }
  }
  if (progress) progress(size, size);
  return total;
}

int64_t ReadCaptureFile(const std::string& fname, TIxRawData& store) {
  return ReadCaptureFile(fname,
                         [&store](const uint16_t* words, int32_t count) { store.AddBlock(words, count); });
}

void WriteCaptureFile(const std::string& fname, const uint16_t* words, int32_t count,
                      const TIxProgress& progress) {
  TIxAtomicFile file(fname, "capture file '" + fname + "'");
  // A negative count writes an empty file.
  WriteWords(file, words, std::max(count, 0), progress);
  // Reached only when every write succeeded; an exception skips it and leaves an existing file as
  // it was.
  file.Commit();
}

void WriteCaptureFile(const std::string& fname, const TIxRawData& store, const TIxProgress& progress) {
  WriteCaptureFile(fname, store.DataPtr(), store.Count(), progress);
}

}  // namespace ix
