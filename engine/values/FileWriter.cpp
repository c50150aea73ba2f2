// FileWriter.cpp - buffered writing through one POSIX file descriptor.
#include "engine/values/FileWriter.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zr {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

FileWriter::~FileWriter() { Close(); }

bool FileWriter::Open(const std::string& path) { return OpenWith(path, O_TRUNC); }

bool FileWriter::OpenNew(const std::string& path) { return OpenWith(path, O_EXCL); }

bool FileWriter::OpenWith(const std::string& path, int flags) {
  // An open writer refuses a second open and leaves its current file untouched.
  if (fd_ >= 0) return false;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  // Each open resets ok_, so an error on an earlier file does not carry over.
  ok_ = fd_ >= 0;
  buffer_.clear();
  // One allocation of the whole buffer rather than a run of doublings.
  if (ok_) buffer_.reserve(kBufferSize);
  return ok_;
}

bool FileWriter::Write(std::string_view bytes) {
  if (fd_ < 0 || !ok_) return false;
  // Flushes only when the new bytes would not fit: with 60 KiB buffered, a 10 KiB write first
  // sends the 60 KiB, then buffers the 10.
  if (buffer_.size() + bytes.size() > kBufferSize && !Flush()) return false;
  // Bytes that alone fill the buffer are written straight away rather than kept.
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes);
    return Flush();
  }
  buffer_.append(bytes);
  return true;
}

bool FileWriter::Flush() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0 && ok_) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Bytes left unsent after an error are dropped, and ok_ stays false, so later calls fail.
  buffer_.clear();
  return ok_;
}

bool FileWriter::Close() {
  if (fd_ < 0) return false;
  if (ok_) Flush();
  // A failing close also counts as a lost write.
  if (::close(fd_) != 0) ok_ = false;
  fd_ = -1;
  return ok_;
}

}  // namespace zr
