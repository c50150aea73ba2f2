// Platform.cpp - POSIX files, paths, temporary files and the clock.
#include "engine/values/Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zr {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Start of the file name within `path` (just past the last separator).
std::size_t NameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

// Position of the extension's dot within the file name, or npos. A leading
// dot (".profile") belongs to the name.
std::size_t ExtensionDot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The clock seam: when fixed, the local date and time is the fixed timestamp
// and the millisecond clock counts from it, so a test that advances the
// fixed time advances both. Jobs on any thread read it on every clock call:
// the flag is atomic so that the real clock's path takes no lock, and the
// fixed time is written and read under the mutex.
struct ClockSeam {
  std::atomic<bool> fixed{false};
  std::mutex guard;
  Timestamp now;
};
ClockSeam& Seam() {
  static ClockSeam seam;
  return seam;
}

// The fixed time, or nothing while the real clock runs.
std::optional<Timestamp> FixedNow() {
  ClockSeam& seam = Seam();
  if (!seam.fixed.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard<std::mutex> lock(seam.guard);
  if (!seam.fixed.load(std::memory_order_relaxed)) return std::nullopt;
  return seam.now;
}

}  // namespace

// ---------------------------------------------------------------- files

std::string ReadFile(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return out;
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// Reads a regular file opened with the extra `flags` in pieces; see
// ReadRegularFileInPieces.
PieceRead ReadPieces(const std::string& path, int flags, std::uint64_t maxBytes,
                     const std::function<bool(std::uint64_t)>& onSize,
                     const std::function<bool(std::string_view)>& onPiece) {
  if (path.find('\0') != std::string::npos) return PieceRead::kFailed;
  // O_NONBLOCK keeps open() from waiting for a writer when the name is a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (fd < 0) return PieceRead::kFailed;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return PieceRead::kFailed;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes) return PieceRead::kTooLarge;
  if (!onSize(size)) return PieceRead::kDone;
  char buf[65536];
  std::uint64_t total = 0;
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PieceRead::kFailed;
    if (n == 0) return PieceRead::kDone;
    total += static_cast<std::uint64_t>(n);
    if (total > maxBytes) return PieceRead::kTooLarge;
    if (!onPiece(std::string_view(buf, static_cast<std::size_t>(n)))) return PieceRead::kDone;
  }
}

// Whole regular file of at most maxBytes into `out`, opened with the extra
// `flags`; `out` is empty unless kDone.
PieceRead ReadRegular(const std::string& path, int flags, std::uint64_t maxBytes, std::string& out) {
  out.clear();
  const PieceRead eLeido = ReadPieces(
      path, flags, maxBytes,
      [&out](std::uint64_t n) {
        // Only a hint: a size past what a text can hold fails in append.
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, out.max_size())));
        return true;
      },
      [&out](std::string_view piece) {
        out.append(piece);
        return true;
      });
  if (eLeido != PieceRead::kDone) std::string().swap(out);
  return eLeido;
}

constexpr std::uint64_t kSinLimite = std::numeric_limits<std::uint64_t>::max();

}  // namespace

bool ReadRegularFile(const std::string& path, std::string& out) {
  return ReadRegular(path, 0, kSinLimite, out) == PieceRead::kDone;
}

bool ReadRegularFileNoFollow(const std::string& path, std::string& out) {
  return ReadRegular(path, O_NOFOLLOW, kSinLimite, out) == PieceRead::kDone;
}

PieceRead ReadRegularFileInPieces(const std::string& path, std::uint64_t maxBytes,
                                  const std::function<bool(std::uint64_t)>& onSize,
                                  const std::function<bool(std::string_view)>& onPiece) {
  return ReadPieces(path, 0, maxBytes, onSize, onPiece);
}

PieceRead ReadRegularFileUpTo(const std::string& path, std::uint64_t maxBytes, std::string& out) {
  try {
    return ReadRegular(path, 0, maxBytes, out);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::string().swap(out);
  return PieceRead::kTooLarge;
}

std::string ReadTextFile(const std::string& path) {
  std::string out = ReadFile(path);
  if (!out.empty() && out.back() == '\x1A') out.pop_back();
  return out;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool OverwriteFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Writing first and cutting the file to its new length afterwards: a cut to
  // zero makes ext4 flush the file to disk when it is closed, which costs a
  // device write for every spooled page.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, bytes) &&
            (static_cast<std::uint64_t>(st.st_size) <= bytes.size() ||
             ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RegularFileNoFollow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return DirectoryExists(path);
}

// ---------------------------------------------------------------- paths

std::string PathFolder(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string PathFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string PathName(std::string_view path) {
  std::string_view name = path.substr(NameStart(path));
  return std::string(name.substr(0, ExtensionDot(name)));
}

std::string PathExtension(std::string_view path) {
  std::string_view name = path.substr(NameStart(path));
  std::size_t dot = ExtensionDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string("./");
  return PathFolder(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::string TempFolder() {
  std::string folder;
  if (const char* env = std::getenv("TMPDIR"); env && *env && DirectoryExists(env)) {
    folder = env;
  } else {
    folder = "/tmp";
  }
  if (folder.front() != kPathSeparator) {
    // Relative: anchored now, in the folder the process works in.
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::string("/tmp/");
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    if (cwd.back() != kPathSeparator) cwd.push_back(kPathSeparator);
    folder.insert(0, cwd);
  }
  if (folder.back() != kPathSeparator) folder.push_back(kPathSeparator);
  return folder;
}

namespace {

// Creates a new file in the temporary folder and returns its descriptor, with
// its path in `path`; -1 on failure. mkstemps opens with O_CREAT | O_EXCL and
// mode 0600, retrying names until one is new, so no other process can have
// prepared or read the file.
int OpenNewTempFile(std::string_view prefix, std::string_view suffix, std::string& path) {
  path = TempFolder();
  path.append(prefix);
  path.append("XXXXXX");
  path.append(suffix);
  return ::mkstemps(path.data(), static_cast<int>(suffix.size()));
}

}  // namespace

std::string CreateTempFile(std::string_view prefix, std::string_view suffix) {
  std::string path;
  const int fd = OpenNewTempFile(prefix, suffix, path);
  if (fd < 0) return std::string();
  ::close(fd);
  return path;
}

std::string CreateTempFileWith(std::string_view prefix, std::string_view bytes) {
  std::string path;
  const int fd = OpenNewTempFile(prefix, "", path);
  if (fd < 0) return std::string();
  bool ok = WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return std::string();
  }
  return path;
}

// ---------------------------------------------------------------- clock

std::int64_t MonotonicMillis() {
  if (const std::optional<Timestamp> fixed = FixedNow())
    return static_cast<std::int64_t>(fixed->julian) * 86400000 + fixed->millis;
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

Timestamp LocalNow() {
  if (const std::optional<Timestamp> fixed = FixedNow()) return *fixed;
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t secs = ts.tv_sec;
  struct tm local {};
  ::localtime_r(&secs, &local);
  Timestamp t;
  t.julian = Date::FromYMD(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).julian;
  t.millis = ((local.tm_hour * 60 + local.tm_min) * 60 + (local.tm_sec > 59 ? 59 : local.tm_sec)) * 1000 +
             static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

void FixLocalNow(Timestamp t) {
  ClockSeam& seam = Seam();
  std::lock_guard<std::mutex> lock(seam.guard);
  seam.now = t;
  seam.fixed.store(true, std::memory_order_release);
}

void UnfixLocalNow() {
  ClockSeam& seam = Seam();
  std::lock_guard<std::mutex> lock(seam.guard);
  seam.fixed.store(false, std::memory_order_release);
}

}  // namespace zr
