// TCSVFileWriter.cpp - temporary file beside the target, buffered writes,
// rename over the target on commit.
#include "exporters/TCSVFileWriter.h"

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
  static std::uint64_t serial = 0;
  return ++serial;
}

}  // namespace

TCSVFileWriter::~TCSVFileWriter() { Discard(); }

bool TCSVFileWriter::Open(const std::string& cTargetPath) {
  Discard();
  cTarget = cTargetPath;
  lFailed = false;
  lRenameFailed = false;
  const std::string cFolder = PathFolder(cTargetPath);
  // Hidden, and short enough to stay within a name-length limit whatever the
  // target's own name.
  const std::string cStem = "." + PathFileName(cTargetPath).substr(0, 64) + ".";
  const std::uint64_t nClock = static_cast<std::uint64_t>(MonotonicMillis());
  for (int nTry = 0; nTry < 100; ++nTry) {
    std::string cCandidate =
        cFolder + cStem + DecimalText(nClock) + "-" + DecimalText(NextTempSerial()) + ".tmp";
    // "x": exclusive creation; an existing file of that name is never reused.
    std::FILE* f = std::fopen(cCandidate.c_str(), "wbx");
    if (f) {
      pFile = f;
      cTempPath = std::move(cCandidate);
      cBuffer.clear();
      cBuffer.reserve(kBufferSize);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

bool TCSVFileWriter::Write(std::string_view cBytes) {
  if (!pFile || lFailed) return false;
  if (cBuffer.size() + cBytes.size() > kBufferSize) {
    if (!Flush()) return false;
    if (cBytes.size() >= kBufferSize) {
      if (std::fwrite(cBytes.data(), 1, cBytes.size(), pFile) != cBytes.size()) {
        lFailed = true;
        return false;
      }
      return true;
    }
  }
  cBuffer.append(cBytes);
  return true;
}

bool TCSVFileWriter::Flush() {
  if (!cBuffer.empty()) {
    if (std::fwrite(cBuffer.data(), 1, cBuffer.size(), pFile) != cBuffer.size()) lFailed = true;
    cBuffer.clear();
  }
  return !lFailed;
}

bool TCSVFileWriter::CloseHandle() {
  if (!pFile) return false;
  bool lOk = Flush();
  if (std::fflush(pFile) != 0) lOk = false;
  if (std::fclose(pFile) != 0) lOk = false;
  pFile = nullptr;
  if (!lOk) lFailed = true;
  return lOk;
}

bool TCSVFileWriter::Commit() {
  if (!pFile) return false;
  if (!CloseHandle()) {
    DeleteFile(cTempPath);
    cTempPath.clear();
    return false;
  }
  if (!RenameFile(cTempPath, cTarget)) {
    lRenameFailed = true;
    DeleteFile(cTempPath);
    cTempPath.clear();
    return false;
  }
  cTempPath.clear();
  return true;
}

void TCSVFileWriter::Discard() {
  if (pFile) {
    std::fclose(pFile);
    pFile = nullptr;
  }
  if (!cTempPath.empty()) {
    DeleteFile(cTempPath);
    cTempPath.clear();
  }
  cBuffer.clear();
}

}  // namespace zr
