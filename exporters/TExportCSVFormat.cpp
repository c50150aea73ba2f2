// TExportCSVFormat.cpp - the CSV text of a value: numbers, dates, timestamps,
// logicals, and the quoting of a field.
#include "exporters/TExportCSV.h"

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
  switch (x.kind()) {
    case Kind::Nil: return std::string();
    case Kind::Text: return x.AsText();
    case Kind::Number: {
      std::string cText = NumberTextTrim(x.AsNumber());
      std::size_t nPoint = cText.find('.');
      if (nPoint != std::string::npos) cText.replace(nPoint, 1, cDecimalSymbol);
      return cText;
    }
    case Kind::Date: return FormatDate(x.AsDate());
    case Kind::Timestamp: return FormatDateTime(x.AsTimestamp());
    case Kind::Logical: return x.AsLogical() ? cTrueValue : cFalseValue;
    default: return ExpressionText(x);
  }
}

std::string TExportCSV::FormatDate(Date d) const {
  return ApplyDateFormat(DateToDTOS(d), "", cDateFormat);
}

std::string TExportCSV::FormatDateTime(Timestamp t) const {
  // "YYYYMMDD HHMMSS"; the empty date puts blanks in front, and the split
  // still happens at the first blank.
  const std::string cText = TimestampToDTOSHMS(t);
  const std::size_t nBlank = cText.find(' ');
  if (nBlank == std::string::npos) return ApplyDateFormat(cText, "", cDateTimeFormat);
  return ApplyDateFormat(std::string_view(cText).substr(0, nBlank),
                         std::string_view(cText).substr(nBlank + 1), cDateTimeFormat);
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
  bool lQuote = lAlwaysQuote || TextContains(cSeparator, cField) ||
                cField.find_first_of("\"\r\n") != std::string_view::npos;
  if (!lQuote && !cField.empty()) {
    const char cFirst = cField.front();
    const char cLast = cField.back();
    lQuote = cFirst == ' ' || cFirst == '\t' || cLast == ' ' || cLast == '\t';
  }
  if (!lQuote) return std::string(cField);
  std::string cOut;
  cOut.reserve(cField.size() + 2);
  cOut.push_back('"');
  for (char c : cField) {
    if (c == '"') cOut.push_back('"');
    cOut.push_back(c);
  }
  cOut.push_back('"');
  return cOut;
}

}  // namespace zr
