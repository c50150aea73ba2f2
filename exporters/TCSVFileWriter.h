// TCSVFileWriter.h - a buffered, replace-on-commit file writer for CSV exports.
//
// Open(cTarget) creates a new, uniquely named temporary file in the target's
// own folder (exclusively, so an existing file is never opened or truncated);
// Write appends bytes through a fixed-size buffer, so memory stays flat however
// much is written; Commit flushes, closes and renames the temporary file over
// the target. Until Commit succeeds the target is untouched: Discard, a failed
// Commit and the destructor close and delete the temporary file only.
//
// The writer owns its temporary file and handle; it is neither copyable nor
// movable. After the first failed write every further Write returns false and
// Commit refuses, so a caller may test once at the end.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zr {

class TCSVFileWriter {
 public:
  TCSVFileWriter() = default;
  ~TCSVFileWriter();
  TCSVFileWriter(const TCSVFileWriter&) = delete;
  TCSVFileWriter& operator=(const TCSVFileWriter&) = delete;

  // Creates the temporary file beside cTarget; false when it cannot be made
  // (missing folder, no permission).
  bool Open(const std::string& cTarget);
  // Appends bytes; false once any write has failed.
  bool Write(std::string_view cBytes);
  // Flushes, closes and moves the temporary file over the target. False when
  // a write, the close or the rename failed; the temporary file is then gone
  // and the target keeps its previous content. lRenameFailed tells which.
  bool Commit();
  // Closes and deletes the temporary file; the target is left as it was.
  void Discard();

  bool IsOpen() const { return pFile != nullptr; }
  const std::string& TempPath() const { return cTempPath; }
  // True when the last Commit failed only at the final rename.
  bool RenameFailed() const { return lRenameFailed; }

 private:
  bool Flush();
  bool CloseHandle();

  static constexpr std::size_t kBufferSize = 64 * 1024;

  std::FILE* pFile = nullptr;
  std::string cTarget;
  std::string cTempPath;
  std::string cBuffer;
  bool lFailed = false;
  bool lRenameFailed = false;
};

}  // namespace zr
