// JsonFlatten.h - a value as the lines an outside JSON reader's walk writes
// (tests/data/*/gen_fixtures.py): path, kind code and text per value, texts as
// upper-case hex of their UTF-8 bytes, numbers as written, dates as DTOS texts.
#pragma once

#include <string>
#include <vector>

#include "engine/values/Value.h"

namespace zr::test {

using TsvRows = std::vector<std::vector<std::string>>;

void FlattenJson(const std::string& path, const Value& v, TsvRows& out);
TsvRows FlattenJson(const Value& v);

}  // namespace zr::test
