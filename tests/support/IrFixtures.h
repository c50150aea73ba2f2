// IrFixtures.h - hand-built IR hashes shared by the exporter's unit tests, the
// acceptance program and the CSV benchmark.
//
// Every call returns a fresh value that the caller owns and may change.
// TESTIR's texts are Windows-1252 bytes and its tables carry no "cEncoding",
// so an exporter converts them; LARGEIR's texts are ASCII.
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/Value.h"

namespace zr {

// An export column {"cId": cField, "cTitle", "cField", "cType"}.
Hash COLUMN(const std::string& cTitle, const std::string& cField, const std::string& cType);

// {"paginas": two empty pages, "aDataTables": ["detail" (ten columns, five
// rows of every value kind), "summary" (one column, one row: 123.45)]}.
Hash TESTIR();

// {"aDataTables": ["large" ("Grande"): Id, Texto, Importe]}; row k (1-based)
// is [k, "Registro k", k / 10 with two display decimals].
Hash LARGEIR(std::int64_t n);

// The date and timestamp that every TESTIR detail row carries:
// 4 August 2026 and 4 August 2026 15:30:45.000.
Date TestIrDate();
Timestamp TestIrTimestamp();

}  // namespace zr
