// TExportCSVFormat.cpp - the CSV text of a value: numbers, dates, timestamps,
// logicals, and the quoting of a field.
#include "exporters/TExportCSV.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Replaces every occurrence of cFrom in cText, scanning left to right; the
// inserted text is not scanned again.
void ReplaceAll(std::string& cText, std::string_view cFrom, std::string_view cTo) {
  if (cFrom.empty()) return;
  std::size_t nPos = 0;
  while ((nPos = cText.find(cFrom, nPos)) != std::string::npos) {
    cText.replace(nPos, cFrom.size(), cTo);
    nPos += cTo.size();
  }
}

}  // namespace

std::string TExportCSV::FormatValue(const Value& x) const {
  std::string cOut;
  AppendFormatted(cOut, x);
  return cOut;
}

void TExportCSV::AppendFormatted(std::string& cOut, const Value& x) const {
  switch (x.kind()) {
    case Kind::Nil: return;
    case Kind::Text: cOut += x.AsText(); return;
    case Kind::Number: AppendNumber(cOut, x.AsNumber()); return;
    case Kind::Date: cOut += FormatDate(x.AsDate()); return;
    case Kind::Timestamp: cOut += FormatDateTime(x.AsTimestamp()); return;
    case Kind::Logical: cOut += x.AsLogical() ? cTrueValue : cFalseValue; return;
    default: AppendExpressionText(cOut, x); return;
  }
}

void TExportCSV::AppendNumber(std::string& cOut, const Number& n) const {
  // Fast paths, equal to the trimmed text form by construction: a whole
  // number shown without decimals is its integer; otherwise, when the
  // shortest text that reads back as the value has no more decimals than the
  // number displays, nothing rounds and that text is padded with zeros.
  // Zero, huge or tiny values and anything that would round take the
  // general routine.
  const double v = n.value;
  if (n.decimals == 0 && std::fabs(v) < 9e15 && v == std::trunc(v) && v != 0.0) {
    char cBuf[24];
    const auto res = std::to_chars(cBuf, cBuf + sizeof cBuf, static_cast<std::int64_t>(v));
    cOut.append(cBuf, res.ptr);
    return;
  }
  if (v != 0.0 && std::isfinite(v) && std::fabs(v) < 1e15 && n.decimals >= 0 && n.decimals <= 15) {
    char cBuf[64];
    const auto res = std::to_chars(cBuf, cBuf + sizeof cBuf, v, std::chars_format::fixed);
    if (res.ec == std::errc()) {
      const std::string_view cText(cBuf, static_cast<std::size_t>(res.ptr - cBuf));
      const std::size_t nPoint = cText.find('.');
      const std::size_t nFraction = nPoint == std::string_view::npos ? 0 : cText.size() - nPoint - 1;
      if (nFraction <= static_cast<std::size_t>(n.decimals)) {
        cOut.append(cText.substr(0, nPoint));
        if (n.decimals > 0) {
          cOut += cDecimalSymbol;
          if (nFraction > 0) cOut.append(cText.substr(nPoint + 1));
          cOut.append(static_cast<std::size_t>(n.decimals) - nFraction, '0');
        }
        return;
      }
    }
  }
  std::string cText = NumberTextTrim(n);
  const std::size_t nPoint = cText.find('.');
  if (nPoint != std::string::npos) cText.replace(nPoint, 1, cDecimalSymbol);
  cOut += cText;
}

std::string TExportCSV::FormatDate(Date d) const {
  return ApplyDateFormat(DateToDTOS(d), "", cDateFormat);
}

std::string TExportCSV::FormatDateTime(Timestamp t) const {
  // "YYYYMMDD HHMMSS": the date's eight characters, the blank, the time. The
  // split is at that blank, not at the first one: the empty date's eight
  // blanks would otherwise leave no date digits and push blanks into the
  // time, while it must read like the empty date with its time of day.
  const std::string cText = TimestampToDTOSHMS(t);
  const std::string_view cAll(cText);
  return ApplyDateFormat(cAll.substr(0, 8), cAll.substr(std::min<std::size_t>(9, cAll.size())),
                         cDateTimeFormat);
}

std::string TExportCSV::ApplyDateFormat(std::string_view cDateDigits, std::string_view cTimeDigits,
                                        std::string_view cPattern) {
  const bool lHasDate = cDateDigits.size() >= 8;
  const std::string_view cYear = lHasDate ? cDateDigits.substr(0, 4) : std::string_view();
  const std::string_view cMonth = lHasDate ? cDateDigits.substr(4, 2) : std::string_view();
  const std::string_view cDay = lHasDate ? cDateDigits.substr(6, 2) : std::string_view();
  const bool lHasTime = cTimeDigits.size() >= 6;
  const std::string_view cHour = lHasTime ? cTimeDigits.substr(0, 2) : "00";
  const std::string_view cMinute = lHasTime ? cTimeDigits.substr(2, 2) : "00";
  const std::string_view cSecond = lHasTime ? cTimeDigits.substr(4, 2) : "00";

  const std::size_t nBlank = cPattern.find(' ');
  std::string cDatePart(cPattern.substr(0, nBlank));
  std::string cTimePart(nBlank == std::string_view::npos ? std::string_view()
                                                         : cPattern.substr(nBlank + 1));
  // Tokens are case-sensitive; only the time part also reads "mm" as minutes.
  ReplaceAll(cDatePart, "YYYY", cYear);
  ReplaceAll(cDatePart, "DD", cDay);
  ReplaceAll(cDatePart, "MM", cMonth);
  if (cTimePart.empty()) return cDatePart;
  ReplaceAll(cTimePart, "HH", cHour);
  ReplaceAll(cTimePart, "MM", cMinute);
  ReplaceAll(cTimePart, "mm", cMinute);
  ReplaceAll(cTimePart, "SS", cSecond);
  return cDatePart + " " + cTimePart;
}

std::string TExportCSV::EscapeField(std::string_view cField) const {
  std::string cOut;
  AppendEscaped(cOut, cField);
  return cOut;
}

void TExportCSV::AppendEscaped(std::string& cOut, std::string_view cField) const {
  bool lQuote = lAlwaysQuote;
  if (!lQuote && !cField.empty()) {
    const char cFirst = cField.front();
    const char cLast = cField.back();
    lQuote = cFirst == ' ' || cFirst == '\t' || cLast == ' ' || cLast == '\t';
  }
  if (!lQuote) {
    // One pass over the field; a one-character separator is looked for in it.
    const bool lSingle = cSeparator.size() == 1;
    const char cSep = lSingle ? cSeparator[0] : '"';
    for (char c : cField) {
      if (c == '"' || c == '\r' || c == '\n' || c == cSep) {
        lQuote = true;
        break;
      }
    }
    if (!lQuote && !lSingle) lQuote = TextContains(cSeparator, cField);
  }
  if (!lQuote) {
    cOut.append(cField);
    return;
  }
  cOut.push_back('"');
  std::size_t nStart = 0;
  for (std::size_t nQuote = cField.find('"'); nQuote != std::string_view::npos;
       nQuote = cField.find('"', nQuote + 1)) {
    cOut.append(cField.substr(nStart, nQuote + 1 - nStart));
    cOut.push_back('"');
    nStart = nQuote + 1;
  }
  cOut.append(cField.substr(nStart));
  cOut.push_back('"');
}

}  // namespace zr
