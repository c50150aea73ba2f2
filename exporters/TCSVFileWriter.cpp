// TCSVFileWriter.cpp - temporary file beside the target, rename over the
// target on commit.
#include "exporters/TCSVFileWriter.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "engine/values/Platform.h"

namespace zr {

namespace {

std::string DecimalText(std::uint64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

// Distinguishes the temporary files of one process; the clock part keeps two
// processes that write into one folder apart in practice, and the exclusive
// creation makes any remaining clash a retry rather than a shared file.
std::uint64_t NextTempSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

}  // namespace

TCSVFileWriter::~TCSVFileWriter() { Discard(); }

bool TCSVFileWriter::Open(const std::string& cTargetPath) {
  Discard();
  cTarget = cTargetPath;
  lRenameFailed = false;
  // Hidden, and short enough to stay within a name-length limit whatever the
  // target's own name.
  const std::string cStem = PathFolder(cTargetPath) + "." +
                            PathFileName(cTargetPath).substr(0, 64) + "." +
                            DecimalText(static_cast<std::uint64_t>(MonotonicMillis())) + "-";
  for (int nTry = 0; nTry < 100; ++nTry) {
    std::string cCandidate = cStem + DecimalText(NextTempSerial()) + ".tmp";
    if (oFile.OpenNew(cCandidate)) {
      cTempPath = std::move(cCandidate);
      return true;
    }
    // Only a taken name is worth another try; a missing folder or a refused
    // permission stays so.
    if (errno != EEXIST) break;
  }
  return false;
}

bool TCSVFileWriter::Commit() {
  if (cTempPath.empty()) return false;
  const bool lWritten = oFile.Close();
  const bool lOk = lWritten && RenameFile(cTempPath, cTarget);
  lRenameFailed = lWritten && !lOk;
  if (!lOk) DeleteFile(cTempPath);
  cTempPath.clear();
  return lOk;
}

void TCSVFileWriter::Discard() {
  if (cTempPath.empty()) return;
  oFile.Close();
  DeleteFile(cTempPath);
  cTempPath.clear();
}

}  // namespace zr
