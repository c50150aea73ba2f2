// Reads "name<TAB>html" lines and writes "name<TAB>html<TAB>rtf" lines: the
// RTF the engine writes for each HTML case. Built and run by
// gen_office_oracle.sh against the engine library; not part of the tests.
#include <iostream>
#include <string>

#include "engine/texts/RichTextHtmlToRtf.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::cout << line << '\t' << zr::ZRRICHTEXTHTMLTORTF(line.substr(tab + 1)) << '\n';
  }
}
