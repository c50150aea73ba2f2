// WorkingFolderScope.h - the process's working folder, restored when the
// scope ends, so a test may move it without moving every later test.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zr::test {

class WorkingFolderScope {
 public:
  WorkingFolderScope() {
    std::error_code e;
    cOld = std::filesystem::current_path(e).string();
  }
  ~WorkingFolderScope() {
    std::error_code e;
    std::filesystem::current_path(cOld, e);
  }
  WorkingFolderScope(const WorkingFolderScope&) = delete;
  WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

  // Moves to `cFolder`; false when it cannot.
  bool MoveTo(const std::string& cFolder) {
    std::error_code e;
    std::filesystem::current_path(cFolder, e);
    return !e;
  }

 private:
  std::string cOld;
};

}  // namespace zr::test
