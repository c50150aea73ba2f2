// LecturasFormula.cpp - what a formula can read, told from its text.
#include "engine/formulas/LecturasFormula.h"

#include "engine/values/TextForms.h"

namespace zr {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The bytes the evaluator takes for part of a name.
bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '$';
}

// The logical operators the evaluator splits a text at even inside a name.
constexpr std::string_view kEnlaces[] = {".AND.", ".OR.", ".NOT."};

bool EnlaceTerminaEn(std::string_view t, std::size_t p) {
  for (const std::string_view e : kEnlaces) {
    if (p >= e.size() && t.substr(p - e.size(), e.size()) == e) return true;
  }
  return false;
}

bool EnlaceEmpiezaEn(std::string_view t, std::size_t p) {
  for (const std::string_view e : kEnlaces) {
    if (t.substr(p).starts_with(e)) return true;
  }
  return false;
}

// The runtime functions that read the record cursor (see the header).
constexpr std::string_view kFuncionesCursor[] = {"RECNO",        "RECCOUNT",      "PREVIOUS",     "NEXT",
                                                 "GROUPCHANGED", "ISFIRSTRECORD", "ISLASTRECORD", "SUM"};

}  // namespace

LecturasFormula::LecturasFormula(std::string_view cFormula) {
  // Quoted stretches as the evaluator's splitters see them: opened by either
  // quote, closed by the same one (a doubled quote closes and opens again).
  cTexto.reserve(cFormula.size());
  char cComilla = 0;
  for (const char c : cFormula) {
    if (cComilla != 0 || IsQuote(c)) {
      cComilla = cComilla == 0 ? c : (c == cComilla ? 0 : cComilla);
      cTexto += ' ';
    } else {
      cTexto += AsciiUpper(c);
    }
  }
  for (const std::string_view f : kFuncionesCursor) {
    if (LlamaA(f)) {
      lCursor = true;
      break;
    }
  }
}

bool LecturasFormula::LlamaA(std::string_view cFuncion) const {
  // A call is the name, a "$" the evaluator drops, blanks and "(". A name
  // that merely ends in the function's counts too.
  for (std::size_t p = cTexto.find(cFuncion); p != std::string::npos; p = cTexto.find(cFuncion, p + 1)) {
    std::size_t q = p + cFuncion.size();
    if (q < cTexto.size() && cTexto[q] == '$') ++q;
    while (q < cTexto.size() && IsBlankChar(cTexto[q])) ++q;
    if (q < cTexto.size() && cTexto[q] == '(') return true;
  }
  return false;
}

bool LecturasFormula::LeeClave(std::string_view cClave) const {
  const std::string_view k = Trim(cClave);
  if (k.empty()) return false;
  for (const char c : k) {
    if (IsQuote(c)) return true;
  }
  if (Aparece(k, false)) return true;
  // "@NAME" is looked up as "VAR.NAME", then as "SUM.NAME".
  if (k.size() > 4 && k[3] == '.') {
    const char a = AsciiUpper(k[0]), b = AsciiUpper(k[1]), c = AsciiUpper(k[2]);
    if ((a == 'V' && b == 'A' && c == 'R') || (a == 'S' && b == 'U' && c == 'M')) return Aparece(k.substr(4), true);
  }
  return false;
}

bool LecturasFormula::Aparece(std::string_view cNombre, bool lTrasArroba) const {
  const std::size_t n = cNombre.size();
  const std::size_t nTexto = cTexto.size();
  if (n == 0 || n > nTexto) return false;
  const auto igualEn = [&](std::size_t p) {
    for (std::size_t i = 0; i < n; ++i) {
      if (cTexto[p + i] != AsciiUpper(cNombre[i])) return false;
    }
    return true;
  };
  // A name cannot begin right after a name byte, nor end right before one,
  // unless a logical operator stands there.
  const auto empieza = [&](std::size_t p) {
    if (lTrasArroba) return p > 0 && cTexto[p - 1] == '@';
    return p == 0 || !IsNameByte(cNombre.front()) || !IsNameByte(cTexto[p - 1]) || EnlaceTerminaEn(cTexto, p);
  };
  const auto termina = [&](std::size_t q) {
    return q == nTexto || !IsNameByte(cNombre.back()) || !IsNameByte(cTexto[q]) || EnlaceEmpiezaEn(cTexto, q);
  };
  for (std::size_t p = 0; p + n <= nTexto; ++p) {
    if (igualEn(p) && empieza(p) && termina(p + n)) return true;
  }
  return false;
}

}  // namespace zr
