// TCSVFileWriter.h - a CSV file that replaces its target only when complete.
//
// Open(cTarget) creates a new, uniquely named temporary file in the target's
// own folder (exclusively, so an existing file is never opened or truncated)
// and writes it through the engine's buffered FileWriter, so memory stays flat
// however much is written; Commit closes it and renames it over the target.
// Until Commit succeeds the target is untouched: Discard, a failed Commit and
// the destructor close and delete the temporary file only.
//
// The writer owns its temporary file; it is neither copyable nor movable.
// After the first failed write every further Write returns false and Commit
// refuses, so a caller may test once at the end.
//
// Process-wide state: the counter that numbers temporary file names is
// atomic and shared by every writer, so writers on many threads never pick
// the same name; the exclusive creation turns any clash with another process
// into a retry.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/FileWriter.h"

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
  bool Write(std::string_view cBytes) { return oFile.Write(cBytes); }
  // Closes the temporary file and moves it over the target. False when a
  // write, the close or the rename failed; the temporary file is then gone
  // and the target keeps its previous content.
  bool Commit();
  // Closes and deletes the temporary file; the target is left as it was.
  void Discard();

  // True when the last Commit failed only at the final rename (the target
  // could not be replaced, such as a folder of that name).
  bool RenameFailed() const { return lRenameFailed; }

 private:
  FileWriter oFile;
  std::string cTarget;
  std::string cTempPath;  // empty while no temporary file exists
  bool lRenameFailed = false;
};

}  // namespace zr
