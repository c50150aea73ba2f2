// Fixtures.h - reading the checked-in test data under ZR_TEST_DATA_DIR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zr::test {

// Absolute path of a file under tests/data.
std::string DataPath(std::string_view relative);
// The lines of a tab-separated file under tests/data, split at TABs (empty
// lines skipped). Empty when the file is missing.
std::vector<std::vector<std::string>> ReadTsv(std::string_view relative);
// Bytes of an upper- or lower-case hexadecimal text.
std::string FromHex(std::string_view hex);

}  // namespace zr::test
