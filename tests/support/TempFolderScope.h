// TempFolderScope.h - a fresh folder that stands in for the system's
// temporary folder (TMPDIR) while the scope lives; the previous TMPDIR comes
// back and the folder is removed with its files afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace zr::test {

class TempFolderScope {
 public:
  TempFolderScope() {
    if (const char* old = std::getenv("TMPDIR")) cOld = std::string(old);
    std::string cTemplate = (std::filesystem::temp_directory_path() / "zr_tmp_test_XXXXXX").string();
    if (mkdtemp(cTemplate.data()) != nullptr) cPath = cTemplate;
    setenv("TMPDIR", cPath.c_str(), 1);
  }
  ~TempFolderScope() {
    if (cOld) {
      setenv("TMPDIR", cOld->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code e;
    if (!cPath.empty()) std::filesystem::remove_all(cPath, e);
  }
  TempFolderScope(const TempFolderScope&) = delete;
  TempFolderScope& operator=(const TempFolderScope&) = delete;

  const std::string& Path() const { return cPath; }
  // Names of the folder's entries, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> aNames;
    std::error_code e;
    for (const auto& x : std::filesystem::directory_iterator(cPath, e))
      aNames.push_back(x.path().filename().string());
    std::sort(aNames.begin(), aNames.end());
    return aNames;
  }

 private:
  std::string cPath;
  std::optional<std::string> cOld;
};

}  // namespace zr::test
