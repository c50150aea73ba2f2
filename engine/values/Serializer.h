// Serializer.h - a compact binary form of any page value.
//
// Reading the bytes back gives a value Identical() to the one written: texts,
// numbers with their display decimals, logicals, nil, dates, timestamps,
// arrays and hashes with their key order (nil-valued keys included). Objects
// and callables are written as nil, and so is a container nested deeper than
// kSerializeMaxDepth or reached again inside itself (a cycle); a container
// shared by two branches is written twice. SerializeWhole tells a caller
// that must not lose data (the page spool) when such a container was cut.
// Corrupt or truncated bytes, and bytes nested deeper than
// kSerializeMaxDepth, read as nil.
// The format is described in docs/page_format.md.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

inline constexpr int kSerializeMaxDepth = 1000;

std::string SerializeValue(const Value& v);
// The bytes of v in `out`; false when a container had to be written as nil
// (nested deeper than kSerializeMaxDepth, or holding itself), so that the
// bytes would not read back as v.
bool SerializeWhole(const Value& v, std::string& out);
Value DeserializeValue(std::string_view bytes);

}  // namespace zr
