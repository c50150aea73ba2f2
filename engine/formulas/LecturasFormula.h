// LecturasFormula.h - what a formula can read besides the page state: which
// keys of a variable map it can reach and whether it reads the record cursor,
// told from its text alone.
//
// A page-count text keeps what its composition saw for the evaluation that
// follows once the count is known; it needs to keep only what its formula can
// read. The answers are made once per formula text and may say "readable" of
// something the formula never reads, never the reverse:
// - A key is readable when its text, trimmed and compared without regard to
//   letter case, stands in the formula outside text literals where a name can
//   begin and end (beside a byte that cannot be part of a name, or beside
//   ".AND.", ".OR." or ".NOT.", which split a text wherever they stand), or,
//   for a "VAR."/"SUM." key, when its name stands right after an "@". The
//   evaluator finds a name in a map exactly so, and every name it looks up
//   is such a piece of the formula text. A key with a quote in it could be
//   matched by a piece that holds a literal: it always counts as readable.
// - The record cursor is read by the runtime functions that look at the
//   record index, the record count or the neighbouring records (RECNO,
//   RECCOUNT, PREVIOUS, NEXT, GROUPCHANGED, ISFIRSTRECORD, ISLASTRECORD and
//   SUM, which sums the records up to the current one). LASTPAGE reads it only
//   while the page count is unknown, which is never the case when a formula
//   is evaluated again. Library functions see their argument values alone.
// What the keys hold is the caller's business: a "VAR." or "SUM." entry that
// holds a formula text is evaluated over the whole map, and a user variable's
// formula can read anything.
//
// A value type: it owns a copy of the formula's text in the form it searches.
#pragma once

#include <string>
#include <string_view>

namespace zr {

class LecturasFormula {
 public:
  // A formula that reads nothing (the empty formula).
  LecturasFormula() = default;
  explicit LecturasFormula(std::string_view cFormula);

  // Whether the formula can read the map key cClave (as the map holds it).
  bool LeeClave(std::string_view cClave) const;
  // Whether it calls a function that reads the record cursor.
  bool LeeCursor() const { return lCursor; }

 private:
  // Whether cNombre (trimmed, any case) stands in the text where a name can
  // begin and end; lTrasArroba: right after an "@" instead.
  bool Aparece(std::string_view cNombre, bool lTrasArroba) const;
  bool LlamaA(std::string_view cFuncion) const;

  // The formula upper-cased (ASCII), every byte of a quoted stretch a blank.
  std::string cTexto;
  bool lCursor = false;
};

}  // namespace zr
