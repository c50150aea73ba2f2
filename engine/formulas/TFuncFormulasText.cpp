// TFuncFormulasText.cpp - the text functions. At, RAt, StrPos and StrTran
// count bytes; Len, Left, Right and SubStr count UTF-8 characters (a byte that
// starts no valid sequence counts as one character, and nothing reads past
// the end of the text).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Encoding.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
}  // namespace

std::size_t TFuncFormulas::LongitudTexto(std::string_view s) { return Utf8Length(s); }

// Characters from offset + 1 (0-based offset in characters): all of them when
// `count` is null, else at most *count of them ("" when *count is 0 or less).
// Utf8Substr stops at the end of the text, so no length is needed first.
std::string TFuncFormulas::SubTexto(std::string_view s, std::size_t offset, const double* count) {
  std::size_t take = std::string_view::npos;
  if (count != nullptr) {
    std::int64_t c = EnteroAcotado(*count, 0, kMaxCount);
    if (c <= 0) return std::string();
    take = static_cast<std::size_t>(c);
  }
  return Utf8Substr(s, offset + 1, take);
}

Value TFuncFormulas::AllTrim(const Value& text) {
  std::string buffer;
  return std::string(Trim(VistaTexto(text, buffer)));
}
Value TFuncFormulas::LTrim(const Value& text) {
  std::string buffer;
  return std::string(TrimLeft(VistaTexto(text, buffer)));
}
Value TFuncFormulas::RTrim(const Value& text) {
  std::string buffer;
  return std::string(TrimRight(VistaTexto(text, buffer)));
}
Value TFuncFormulas::Upper(const Value& text) { return zr::Upper(ValorAString(text)); }
Value TFuncFormulas::Lower(const Value& text) { return zr::Lower(ValorAString(text)); }

Value TFuncFormulas::Len(const Value& x) {
  std::string buffer;
  return Value::Num(static_cast<double>(LongitudTexto(VistaTexto(x, buffer))));
}

namespace {

// 1-based byte position of the first (or last) occurrence of part in text;
// 0 when absent or when part is empty.
Value BytePosition(std::string_view part, std::string_view text, bool last) {
  if (part.empty()) return Value(0);
  std::size_t pos = last ? text.rfind(part) : text.find(part);
  return Value::Num(pos == std::string_view::npos ? 0.0 : static_cast<double>(pos + 1));
}

}  // namespace

Value TFuncFormulas::At(const Value& part, const Value& text) {
  std::string partBuffer, textBuffer;
  return BytePosition(VistaTexto(part, partBuffer), VistaTexto(text, textBuffer), false);
}

Value TFuncFormulas::RAt(const Value& part, const Value& text) {
  std::string partBuffer, textBuffer;
  return BytePosition(VistaTexto(part, partBuffer), VistaTexto(text, textBuffer), true);
}

Value TFuncFormulas::StrPos(const Value& text, const Value& part, const Value& n) {
  std::string p = ValorAString(part);
  if (p.empty() || !EsNumerico(n)) return Value(-1);
  std::int64_t wanted = EnteroAcotado(EnteroDe(n), 0, std::numeric_limits<std::int64_t>::max());
  if (wanted < 1) return Value(-1);
  std::string s = ValorAString(text);
  std::size_t from = 0;
  for (std::int64_t found = 0;;) {
    std::size_t pos = s.find(p, from);
    if (pos == std::string::npos) return Value(-1);
    if (++found == wanted) return Value::Num(static_cast<double>(pos));
    from = pos + p.size();  // occurrences do not overlap
  }
}

Value TFuncFormulas::Chr(const Value& code) {
  if (!EsNumerico(code)) return ErrorFuncion("Chr");
  double n = NumeroDe(code);
  if (!(n >= 0.0) || !std::isfinite(n)) return ErrorFuncion("Chr");
  double byte = std::fmod(std::trunc(n), 256.0);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(byte)));
}

Value TFuncFormulas::Contains(const Value& text, const Value& part) {
  if (text.IsNil() || part.IsNil()) return false;
  std::string p = ValorAString(part);
  if (IsBlankText(p)) return true;
  return ValorAString(text).find(p) != std::string::npos;
}

Value TFuncFormulas::Left(const Value& text, const Value& n) {
  if (!EsNumerico(n)) return ErrorFuncion("Left");
  double count = EnteroDe(n);
  if (!(count > 0)) return std::string();
  std::string buffer;
  return SubTexto(VistaTexto(text, buffer), 0, &count);
}

Value TFuncFormulas::Right(const Value& text, const Value& n) {
  if (!EsNumerico(n)) return ErrorFuncion("Right");
  double count = EnteroDe(n);
  if (!(count > 0)) return std::string();
  std::string buffer;
  std::string_view s = VistaTexto(text, buffer);
  std::size_t len = LongitudTexto(s);
  std::int64_t c = EnteroAcotado(count, 0, kMaxCount);
  if (static_cast<std::size_t>(c) >= len) return std::string(s);
  return SubTexto(s, len - static_cast<std::size_t>(c), nullptr);
}

Value TFuncFormulas::SubStr(const Value& text, const Value& start, const Value& count) {
  std::string buffer;
  std::string_view s = VistaTexto(text, buffer);
  if (!EsNumerico(start)) return ErrorFuncion("SubStr");
  std::int64_t n = EnteroAcotado(EnteroDe(start), -kMaxCount, kMaxCount);
  std::int64_t offset = n - 1;
  if (n < 0) {  // counts from the end
    offset = static_cast<std::int64_t>(LongitudTexto(s)) + n;
    if (offset < 0) offset = 0;
  } else if (offset < 0) {
    offset = 0;  // a start of 0 acts as 1
  }
  // An offset at or past the end gives "" (Utf8Substr stops at the end).
  if (count.IsNil()) return SubTexto(s, static_cast<std::size_t>(offset), nullptr);
  if (!EsNumerico(count)) {
    // Past the end the result is "" before the count is looked at.
    if (static_cast<std::size_t>(offset) >= LongitudTexto(s)) return std::string();
    return ErrorFuncion("SubStr");
  }
  double c = EnteroDe(count);
  return SubTexto(s, static_cast<std::size_t>(offset), &c);
}

Value TFuncFormulas::StrTran(const Value& text, const Value& search, const Value& replacement,
                             const Value& start, const Value& count) {
  std::string textBuffer, findBuffer, replBuffer;
  std::string_view s = VistaTexto(text, textBuffer);
  std::string_view find = VistaTexto(search, findBuffer);
  if (find.empty()) return std::string(s);
  std::string_view repl = VistaTexto(replacement, replBuffer);
  std::int64_t k = EnteroAcotado(EnteroDe(start), 1, kMaxCount);
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  if (!count.IsNil()) {
    limit = EnteroAcotado(EnteroDe(count), 0, std::numeric_limits<std::int64_t>::max());
    if (limit == 0) return std::string(s);
  }
  std::size_t restStart = std::min(static_cast<std::size_t>(k - 1), s.size());
  std::string out;
  out.reserve(repl.size() > find.size() ? s.size() + s.size() / 2 : s.size());
  out.append(s.substr(0, restStart));
  std::size_t from = restStart;
  const bool oneByte = find.size() == 1;
  for (std::int64_t done = 0; done < limit; ++done) {
    std::size_t pos = oneByte ? s.find(find[0], from) : s.find(find, from);
    if (pos == std::string::npos) break;
    out.append(s.substr(from, pos - from));
    out += repl;
    from = pos + find.size();
  }
  out.append(s.substr(from));
  return out;
}

}  // namespace zr
