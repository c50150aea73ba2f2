/*
 * Resolves test data paths under the build-time ZR_TEST_DATA_DIR directory, reads tab-separated
 * data files into rows, and turns hexadecimal text into bytes.
 */
#include "tests/support/Fixtures.h"

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr::test {

std::string DataPath(std::string_view relative) {
  std::string path = ZR_TEST_DATA_DIR;
  path += '/';
  path += relative;
  return path;
}

std::vector<std::vector<std::string>> ReadTsv(std::string_view relative) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(ReadFile(DataPath(relative)), '\n'))
    if (!line.empty()) rows.push_back(Split(line, '\t'));
  return rows;
}

std::string FromHex(std::string_view hex) {
  std::string out;
  // Two digits make each byte, and an odd trailing digit is dropped, so "ABC" gives one byte.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(HexToNumber(hex.substr(i, 2))));
  return out;
}

}  // namespace zr::test
