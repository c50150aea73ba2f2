// FileWriter.h - a file opened for writing through one handle.
//
// Open creates the file or truncates an existing one (an existing file keeps
// its permissions, so a temporary file made with mode 0600 stays private);
// OpenNew only ever creates a file, so a name that is taken is never touched.
// Writes are buffered; Close flushes and reports whether every write reached
// the file. The destructor closes a file still open. A failed write is kept
// as a value: Write and Close return false from then on, nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace zr {

class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // False when the file cannot be opened (or another one is still open).
  bool Open(const std::string& path);
  // Creates `path` as a new file; false when anything of that name exists
  // (errno is then EEXIST) or the file cannot be created.
  bool OpenNew(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  bool Write(std::string_view bytes);
  // True when the file was open and everything written reached it.
  bool Close();

 private:
  bool OpenWith(const std::string& path, int flags);
  bool Flush();

  int fd_ = -1;
  bool ok_ = true;
  std::string buffer_;
};

}  // namespace zr
