// Platform.h - the operating-system facilities the engine uses: files, paths,
// the executable's folder, temporary files, and the clock.
//
// Free functions; failures are values ("" or false), never exceptions. Paths
// are byte strings used as given. The clock goes through one seam that tests
// can fix, so nothing that reads the date or time depends on the day the
// tests run.
//
// Process-wide state: the clock seam, which only tests set; it is safe to
// share (an atomic flag, the fixed time under a mutex), so jobs on other
// threads may read the clock while a test fixes it, and every job then sees
// the fixed time. TempFolder reads TMPDIR on every call: a host that sets it
// does so before jobs start, since changing the environment while other
// threads read it is not safe. Everything else here holds no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kLineEnd = "\r\n";

// ---- files

// Whole file; empty when missing or not a regular file.
std::string ReadFile(const std::string& path);
// Whole file less one trailing 0x1A byte.
std::string ReadTextFile(const std::string& path);
// Whole regular file into `out`; false when the name holds a NUL byte, the
// path is no regular file (a FIFO or device is never opened for reading) or a
// read fails part way.
bool ReadRegularFile(const std::string& path, std::string& out);
// The same for a file the caller created itself: false as well when the
// path's last component is a symbolic link, which is never followed, so a
// file swapped for a link to other content is refused, not read.
bool ReadRegularFileNoFollow(const std::string& path, std::string& out);
// How a read of a file in pieces ended.
enum class PieceRead { kDone, kFailed, kTooLarge };
// Reads a regular file in pieces, in order, never holding it whole: `onSize`
// gets the file's size before anything is read, then `onPiece` each piece;
// either returns false to stop early (kDone). A file larger than maxBytes is
// not read at all, and one that grows past it stops (kTooLarge). kFailed
// as for ReadRegularFile. What the callbacks throw passes through, the file
// closed.
PieceRead ReadRegularFileInPieces(const std::string& path, std::uint64_t maxBytes,
                                  const std::function<bool(std::uint64_t)>& onSize,
                                  const std::function<bool(std::string_view)>& onPiece);
// Whole regular file into `out` when it holds at most maxBytes: a larger file
// is not read (kTooLarge), nor is one that grows past the bound while it is
// read. Memory that cannot be had for the file counts as too large, the
// failed allocation ending here. kFailed as for ReadRegularFile. `out` is
// empty unless kDone.
PieceRead ReadRegularFileUpTo(const std::string& path, std::uint64_t maxBytes, std::string& out);
bool WriteFile(const std::string& path, std::string_view bytes);
// Replaces the content of an existing regular file: never creates one and
// never follows a symbolic link, so a path that was swapped under us fails.
bool OverwriteFile(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);       // a regular file
// A regular file that is not reached through a symbolic link in the path's
// last component.
bool RegularFileNoFollow(const std::string& path);
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool MakeDirectory(const std::string& path);     // true when it exists afterwards

// ---- paths (both "/" and "\" separate folders when splitting)

std::string PathFolder(std::string_view path);    // with its trailing separator
std::string PathName(std::string_view path);      // name without the extension
std::string PathExtension(std::string_view path); // with the dot, "" when none
std::string PathFileName(std::string_view path);  // name with the extension
// Folder of the running executable, with a trailing separator.
std::string ExecutableFolder();
// The temporary folder as an absolute path, with a trailing separator: a
// relative TMPDIR is taken from the working folder at the time of the call,
// so the paths made from it still name the same files after the host changes
// its working folder.
std::string TempFolder();
// Creates a new, uniquely named file in the temporary folder, exclusively and
// with mode 0600; the name begins with `prefix` and ends with `suffix`.
// Returns its absolute path, or "" on failure.
std::string CreateTempFile(std::string_view prefix, std::string_view suffix = "");
// The same, filled with the given bytes through the descriptor that created
// it; a file that could not be written whole is removed and "" returned.
std::string CreateTempFileWith(std::string_view prefix, std::string_view bytes);

// ---- clock

// Milliseconds from a monotonic clock (while the clock is fixed: the fixed
// timestamp's day times 86400000 plus its milliseconds).
std::int64_t MonotonicMillis();
// The local date and time.
Timestamp LocalNow();
// Tests fix the local date and time and the millisecond clock (and advance
// both by fixing a later time); Unfix returns to the real clock. For tests
// only: the fixed time holds for every thread of the process.
void FixLocalNow(Timestamp t);
void UnfixLocalNow();

}  // namespace zr
