/*
 * Turns a value into flat rows of path, kind code and text by walking it depth first. Each hash or
 * array writes its own row, with its length, before the rows of its members. Hash members extend
 * the path with "/key" and array items with "[i]", starting from an empty root path.
 */
#include "tests/support/JsonFlatten.h"

#include "engine/values/Encoding.h"
#include "engine/values/TextForms.h"

namespace zr::test {

void FlattenJson(const std::string& path, const Value& v, TsvRows& out) {
  switch (v.kind()) {
    case Kind::Hash:
      out.push_back({path, "H", std::to_string(v.AsHash().Len())});
      for (const auto& [k, e] : v.AsHash()) FlattenJson(path + "/" + k.str(), e, out);
      return;
    case Kind::Array:
      out.push_back({path, "A", std::to_string(v.AsArray().Len())});
      for (std::size_t i = 0; i < v.AsArray().Len(); ++i)
        FlattenJson(path + "[" + std::to_string(i) + "]", v.AsArray()[i], out);
      return;
    case Kind::Number: out.push_back({path, "N", NumberTextTrim(v.AsNumber())}); return;
    case Kind::Text: {
      std::string hex;
      // Each byte becomes two hex digits, so "Ab" is written as "4162".
      for (char c : v.AsText()) hex += HexText(static_cast<unsigned char>(c), 2);
      out.push_back({path, "C", hex});
      return;
    }
    // A date is flattened again as its DTOS text, so it shows up as a "C" row of hex digits.
    case Kind::Date: FlattenJson(path, Value(DateToDTOS(v.AsDate())), out); return;
    case Kind::Logical: out.push_back({path, "L", v.AsLogical() ? "true" : "false"}); return;
    // Nil and every kind not listed here give "U" with an empty text.
    default: out.push_back({path, "U", ""}); return;
  }
}

TsvRows FlattenJson(const Value& v) {
  TsvRows out;
  FlattenJson("", v, out);
  return out;
}

}  // namespace zr::test
