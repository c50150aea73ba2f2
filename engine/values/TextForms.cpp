// TextForms.cpp - number, date and expression texts; comparison, trimming, case.
#include "engine/values/TextForms.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/values/ContainerPath.h"
#include "engine/values/DecimalDigits.h"

namespace zr {

namespace {

// Upper bound on the decimals any formatter here accepts. ClampDecimals forces larger and negative
// requests into 0..9999.
constexpr int kMaxDecimals = 9999;
// Room for the sign, the 309 integer digits of the largest double plus a
// carry, and the point; the decimals come on top.
constexpr std::size_t kIntRoom = 313;
// Room in front of the text for the padding of the untrimmed form.
constexpr std::size_t kPadRoom = 20;

// Writes the value rounded half away from zero to `decimals` places (finite
// v, 0 <= decimals <= kMaxDecimals) at `out`, which has room for kIntRoom
// plus `decimals` characters. Returns the length; `intLen` gets the length
// before the point (sign included).
std::size_t WriteFixed(char* out, double v, int decimals, std::size_t& intLen) {
  // The digits are rounded once. The integer part is the first pointPos digits, with zeros past
  // count. Decimal k is the digit at index pointPos + k, or zero outside the digits. So the digits
  // "5" with pointPos -1 give "0.05" for 2 decimals.
  char* o = out;
  DecimalDigits d = DecimalDigits::Of(v);
  d.RoundToPlaces(decimals);
  // Rounded digits are never all zeros (a carry adds a leading 1), so a value
  // that rounds to zero has none left and gets no minus sign.
  const bool nonZero = !d.IsZero();
  if (nonZero && v < 0) *o++ = '-';
  // A value rounded to zero writes a single "0" whatever pointPos says.
  if (d.pointPos <= 0 || !nonZero) {
    *o++ = '0';
  } else {
    for (int i = 0; i < d.pointPos; ++i) *o++ = i < d.count ? d.digits[i] : '0';
  }
  // intLen includes the sign, so FixedText pads against the width of "-12", not "12".
  intLen = static_cast<std::size_t>(o - out);
  if (decimals > 0) {
    *o++ = '.';
    for (int k = 0; k < decimals; ++k) {
      const int i = d.pointPos + k;  // index into the digits
      *o++ = i >= 0 && i < d.count ? d.digits[i] : '0';
    }
  }
  return static_cast<std::size_t>(o - out);
}

int ClampDecimals(int decimals) { return decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals; }

// Asterisks as wide as a one-digit number with those decimals: 2 decimals give "****" for the
// digit, the point and two decimals; 0 decimals give "*".
std::string NonFinite(int decimals) { return std::string(decimals > 0 ? static_cast<std::size_t>(decimals) + 2 : 1, '*'); }

// The fixed text, right-aligned so that its integer part fills `field`
// characters (0: no padding); a longer integer part widens the field.
std::string FixedText(double v, int decimals, std::size_t field) {
  decimals = ClampDecimals(decimals);
  if (!std::isfinite(v)) {
    std::string body = NonFinite(decimals);
    return body.size() < field ? std::string(field - body.size(), ' ') + body : body;
  }
  // kPadRoom in front lets the padding go in place before the digits, so only one string is built.
  // Callers pass a field of 0, 10 or 20, never more than kPadRoom.
  const std::size_t room = kPadRoom + kIntRoom + static_cast<std::size_t>(decimals);
  // Up to 512 - 20 - 313 = 179 decimals fit the stack buffer; more decimals use the heap string.
  char stack[512];
  std::string heap;
  char* buf = stack;
  if (room > sizeof stack) {
    heap.resize(room);
    buf = heap.data();
  }
  std::size_t intLen = 0;
  const std::size_t n = WriteFixed(buf + kPadRoom, v, decimals, intLen);
  // Example: 5 with 2 decimals and field 10 has intLen 1, so 9 blanks precede "5.00".
  const std::size_t pad = intLen < field ? field - intLen : 0;
  std::memset(buf + kPadRoom - pad, ' ', pad);
  return std::string(buf + kPadRoom - pad, n + pad);
}

}  // namespace

std::string FormatFixed(double v, int decimals) { return FixedText(v, decimals, 0); }

std::string NumberTextTrim(double v, int decimals) { return FixedText(v, decimals, 0); }

std::string NumberText(double v, int decimals) {
  return FixedText(v, decimals, (v >= 1e10 || v <= -1e9) ? 20 : 10);
}

std::string NumberWidth(double v, int width, int decimals) {
  if (width < 1) return std::string();
  std::string body = FormatFixed(v, decimals);
  // Non-finite values and bodies wider than width both become width asterisks. A fitting body is
  // padded on the left.
  if (!std::isfinite(v) || body.size() > static_cast<std::size_t>(width))
    return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - body.size(), ' ') + body;
}

std::string NumberZeroFill(double v, int width, int decimals) {
  std::string s = NumberWidth(v, width, decimals);
  // Empty texts (width below 1) and asterisk texts are returned unchanged.
  if (s.empty() || s[0] == '*') return s;
  std::size_t firstNonBlank = s.find_first_not_of(' ');
  // No leading blank means the number already fills the width.
  if (firstNonBlank == 0 || firstNonBlank == std::string::npos) return s;
  bool negative = s[firstNonBlank] == '-';
  for (std::size_t i = 0; i < firstNonBlank; ++i) s[i] = '0';
  // Example: width 4 with -5 gives "  -5". The blanks become zeros, and the minus becomes 0 and
  // moves to the front: "-005".
  if (negative) {
    s[firstNonBlank] = '0';
    s[0] = '-';
  }
  return s;
}

// Amounts of more than 20 characters get a wider field rather than asterisks,
// so that they never read back as 0.
std::string WholeNumberText(double v) {
  if (!std::isfinite(v)) return std::string(20, '*');
  // Below 10^15 the shortest digits of a whole number are its integer digits,
  // which is all the text form writes (formulas ask for this on every number).
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    char digits[24];
    // The cast is exact because v is whole and below 1e15 in magnitude. 24 characters hold any
    // such value with its sign.
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, static_cast<long long>(v)).ptr);
  }
  // Other finite values go through FormatFixed with no field, so no width limit applies; they are
  // rounded to a whole number.
  return FormatFixed(v, 0);
}

int RealDecimals(double v) {
  // Example: 2.5 gives "2.5000000000". The last non-zero digit is one place after the point, so
  // the result is 1. A value too wide for 30 characters becomes asterisks with no point, so it
  // gives 0.
  std::string s(Trim(NumberWidth(v, 30, 10)));
  std::size_t point = s.find('.');
  if (point == std::string::npos) return 0;
  std::size_t end = s.find_last_not_of('0');
  if (end == point) return 0;
  return static_cast<int>(end - point);
}

Number TextToNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlankChar(s[i])) ++i;
  bool negative = false;
  // The sign is taken here and applied at the end, so from_chars only ever sees digits and a
  // point.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t intDigits = i - start;
  int decimals = 0;
  // A point counts only when a digit follows it: "5." reads 5 with 0 decimals, and "5.25" reads
  // 5.25 with 2 decimals.
  if (i < s.size() && s[i] == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++decimals;
    }
  }
  // Text with no digits, such as "abc" or "-", gives 0 with 0 decimals.
  if (intDigits == 0 && decimals == 0) return {0.0, 0};
  double value = 0.0;
  // Only the span from start to i is parsed, so trailing text such as "12kg" is ignored.
  auto r = std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Hundreds of digits: too large when a nonzero digit precedes the point.
    bool large = false;
    // Leading zeros do not make a value large: "0.000…01" with hundreds of zeros underflows to 0.
    for (std::size_t k = start; k < start + intDigits; ++k)
      if (s[k] != '0') large = true;
    value = large ? HUGE_VAL : 0.0;
  }
  return {negative ? -value : value, decimals};
}

// ---------------------------------------------------------------- dates

// A day outside years 1..9999 (ToYMD gives zeros) is written as no day.
std::string DateToDTOS(Date d) {
  int y, m, dd;
  d.ToYMD(y, m, dd);
  if (y == 0) return std::string(8, ' ');
  char buf[9];
  // Four year digits with leading zeros: year 26 gives "0026".
  buf[0] = static_cast<char>('0' + y / 1000);
  buf[1] = static_cast<char>('0' + y / 100 % 10);
  buf[2] = static_cast<char>('0' + y / 10 % 10);
  buf[3] = static_cast<char>('0' + y % 10);
  buf[4] = static_cast<char>('0' + m / 10);
  buf[5] = static_cast<char>('0' + m % 10);
  buf[6] = static_cast<char>('0' + dd / 10);
  buf[7] = static_cast<char>('0' + dd % 10);
  return std::string(buf, 8);
}

Date DTOSToDate(std::string_view s) {
  // Only the first 8 characters are read; anything after them is ignored.
  if (s.size() < 8) return {};
  int parts[3] = {0, 0, 0};
  static constexpr int kLen[3] = {4, 2, 2};
  std::size_t pos = 0;
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < kLen[p]; ++k, ++pos) {
      char c = s[pos];
      // Any non-digit, a blank included, gives the empty date, so the 8 blanks DateToDTOS writes
      // for no day read back as the empty date.
      if (c < '0' || c > '9') return {};
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  // Month and day are passed on as read; nothing here checks their ranges.
  return Date::FromYMD(parts[0], parts[1], parts[2]);
}

namespace {
// Writes only the last two decimal digits: 123 gives "23".
void Append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}
}  // namespace

std::string DateToMDY(Date d) {
  int y, m, dd;
  d.ToYMD(y, m, dd);
  if (y == 0) return "  /  /  ";
  std::string out;
  out.reserve(8);
  Append2(out, m);
  out.push_back('/');
  Append2(out, dd);
  out.push_back('/');
  // Two-digit year: 2026 becomes "26".
  Append2(out, y % 100);
  return out;
}

namespace {
// Hours, minutes and seconds of a time of day, two digits each, with an
// optional separator between them. A negative time counts as midnight.
void AppendClock(std::string& out, int millis, std::string_view separator) {
  // Example: 3723000 ms is 3723 seconds, giving 01, 02 and 03. Hours are taken modulo 100 so they
  // stay two digits.
  const int secs = millis < 0 ? 0 : millis / 1000;
  Append2(out, secs / 3600 % 100);
  out += separator;
  Append2(out, secs / 60 % 60);
  out += separator;
  Append2(out, secs % 60);
}
}  // namespace

std::string TimeOfDayText(int millis) {
  std::string out;
  AppendClock(out, millis, ":");
  return out;
}

std::string TimeOfDayTextMs(int millis) {
  std::string out = TimeOfDayText(millis);
  // Three millisecond digits: 1234 gives ".234", and 5 gives ".005".
  int ms = millis < 0 ? 0 : millis % 1000;
  out.push_back('.');
  out.push_back(static_cast<char>('0' + ms / 100));
  Append2(out, ms % 100);
  return out;
}

std::string TimestampToDTOSHMS(Timestamp t) {
  std::string out = DateToDTOS(Date{t.julian});
  out.push_back(' ');
  // An empty separator runs hours, minutes and seconds together as HHMMSS.
  AppendClock(out, t.millis, "");
  return out;
}

double TimestampToNumber(Timestamp t) {
  // Example: 43200000 millis adds 0.5 to the day number.
  return static_cast<double>(t.julian) + static_cast<double>(t.millis) / 86400000.0;
}

// ---------------------------------------------------------------- generic / expression

std::string GenericText(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: return "NIL";
    case Kind::Logical: return v.AsLogical() ? ".T." : ".F.";
    // Untrimmed, so the number keeps the leading blanks of its 10- or 20-character field.
    case Kind::Number: return NumberText(v.AsNumber());
    case Kind::Text: return v.AsText();
    case Kind::Date: return DateToMDY(v.AsDate());
    case Kind::Timestamp: {
      Timestamp t = v.AsTimestamp();
      return DateToMDY(Date{t.julian}) + " " + TimeOfDayTextMs(t.millis);
    }
    default: return std::string();
  }
}

std::string ValueText(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: return std::string();
    case Kind::Text: return v.AsText();
    case Kind::Number: return NumberTextTrim(v.AsNumber());
    case Kind::Logical: return v.AsLogical() ? "1" : "";
    // Dates and timestamps come out of GenericText here. Containers, objects and callables get an
    // empty text from it.
    default: return std::string(Trim(GenericText(v)));
  }
}

std::string ValueTextWhole(const Value& v) {
  if (v.IsNumber()) {
    const double n = v.Num();
    // Only finite whole numbers take this path; 12.5 carrying 2 decimals still gives "12.50"
    // through ValueText.
    if (std::isfinite(n) && n == std::trunc(n)) return WholeNumberText(n);
  }
  return ValueText(v);
}

namespace {

// Picks the first delimiter the text does not contain: double quote, then single quote, then
// square brackets.
void AppendQuoted(std::string& out, std::string_view s) {
  if (s.find('"') == std::string::npos) {
    out += '"';
    out += s;
    out += '"';
  } else if (s.find('\'') == std::string::npos) {
    out += '\'';
    out += s;
    out += '\'';
  } else if (s.find(']') == std::string::npos) {
    out += '[';
    out += s;
    out += ']';
  } else {
    // Double-quoted pieces joined with a quoted double quote.
    std::size_t start = 0;
    bool first = true;
    while (true) {
      // Example: a"b]' holds all three delimiters and gives "a" + '"' + "b]'".
      std::size_t q = s.find('"', start);
      if (!first) out += " + '\"' + ";
      first = false;
      out += '"';
      out.append(s, start, q == std::string::npos ? std::string::npos : q - start);
      out += '"';
      if (q == std::string::npos) break;
      start = q + 1;
    }
  }
}

// A container reached again inside itself, or nested deeper than this, is
// written as "{...}".
constexpr std::size_t kExprMaxDepth = 1000;

// path holds the containers on the current branch. Enter fails for one already on it or past
// kExprMaxDepth, and Leave after the elements lets a shared container print in full in each
// branch.
void AppendExpr(std::string& out, const Value& v, ContainerPath& path) {
  switch (v.kind()) {
    case Kind::Nil: out += "NIL"; return;
    case Kind::Logical: out += v.AsLogical() ? ".T." : ".F."; return;
    case Kind::Number: out += NumberTextTrim(v.AsNumber()); return;
    case Kind::Text: AppendQuoted(out, v.AsText()); return;
    case Kind::Date: {
      const std::string day = DateToDTOS(v.AsDate());
      out += "0d";
      // The 8 blanks of the empty date are written as 0d00000000.
      out += day[0] == ' ' ? std::string_view("00000000") : std::string_view(day);
      return;
    }
    case Kind::Timestamp: {
      Timestamp t = v.AsTimestamp();
      int y = 0, m = 0, dd = 0;
      Date{t.julian}.ToYMD(y, m, dd);
      out += "t\"";
      // Zero-padded four-digit year: 26 gives "10026", then "0026". A day outside years 1..9999
      // (ToYMD zeros) gives "0000-00-00".
      out += std::to_string(10000 + y).substr(1);
      out += '-';
      Append2(out, m);
      out += '-';
      Append2(out, dd);
      out += ' ';
      out += TimeOfDayTextMs(t.millis);
      out += '"';
      return;
    }
    case Kind::Array: {
      if (!path.Enter(v.AsArray().Identity())) {
        out += "{...}";
        return;
      }
      out += '{';
      bool first = true;
      for (const Value& e : v.AsArray()) {
        if (!first) out += ", ";
        first = false;
        AppendExpr(out, e, path);
      }
      out += '}';
      path.Leave();
      return;
    }
    case Kind::Hash: {
      const Hash& h = v.AsHash();
      // Checked before Enter, so an empty hash never enters the path and always writes {=>}, which
      // keeps it apart from the empty array {}.
      if (h.Empty()) {
        out += "{=>}";
        return;
      }
      if (!path.Enter(h.Identity())) {
        out += "{...}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, val] : h) {
        if (!first) out += ", ";
        first = false;
        AppendQuoted(out, key);
        out += "=>";
        AppendExpr(out, val, path);
      }
      out += '}';
      path.Leave();
      return;
    }
    case Kind::Object:
      out += '{';
      out += v.AsObject()->ClassName();
      out += '}';
      return;
    case Kind::Callable: out += "{|| ... }"; return;
  }
}

}  // namespace

void AppendExpressionText(std::string& out, const Value& v) {
  // Each call starts with an empty path, so separate top-level calls do not affect each other.
  ContainerPath path(kExprMaxDepth);
  AppendExpr(out, v, path);
}

std::string ExpressionText(const Value& v) {
  std::string out;
  AppendExpressionText(out, v);
  return out;
}

// ---------------------------------------------------------------- comparison

bool TextEqualNonExact(std::string_view a, std::string_view b) {
  // b is the prefix: ("abc","ab") and (anything,"") are equal, but ("ab","abc") is not.
  return b.empty() || (a.size() >= b.size() && a.compare(0, b.size(), b) == 0);
}
bool TextLess(std::string_view a, std::string_view b) {
  // Because equality is checked first, ("abc","ab") is neither less nor greater, while
  // ("ab","abc") is less by bytes.
  return !TextEqualNonExact(a, b) && a < b;
}
bool TextLessEq(std::string_view a, std::string_view b) {
  return TextEqualNonExact(a, b) || a < b;
}
bool TextGreater(std::string_view a, std::string_view b) {
  return !TextEqualNonExact(a, b) && a > b;
}
bool TextGreaterEq(std::string_view a, std::string_view b) {
  return TextEqualNonExact(a, b) || a > b;
}
bool TextContains(std::string_view needle, std::string_view hay) {
  return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

long ArrayScan(const Array& a, const Value& needle) {
  for (std::size_t i = 0; i < a.Len(); ++i) {
    const Value& e = a[i];
    // The needle's kind chooses the rule. A text element matches when the needle is its prefix:
    // element "abc" matches needle "ab".
    if (needle.IsText()) {
      if (e.IsText() && TextEqualNonExact(e.AsText(), needle.AsText())) return static_cast<long>(i);
    } else if (needle.IsNumber()) {
      if (e.IsNumber() && e.Num() == needle.Num()) return static_cast<long>(i);
    } else if (needle.IsCallable()) {
      // A callable needle is called once per element, with that element as its only argument. The
      // first element it answers logical true for wins; any other answer counts as no match.
      Value r = needle.Call(std::span<const Value>(&e, 1));
      if (r.IsLogical() && r.AsLogical()) return static_cast<long>(i);
    } else if (e.kind() == needle.kind() && Identical(e, needle)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// ---------------------------------------------------------------- trimming

std::string_view TrimLeft(std::string_view s) {
  // Left trimming drops all four blank characters, but TrimRight drops only spaces, so a trailing
  // TAB or newline survives Trim.
  std::size_t i = 0;
  while (i < s.size() && IsBlankChar(s[i])) ++i;
  return s.substr(i);
}
std::string_view TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}
std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }
bool IsBlankText(std::string_view s) {
  for (char c : s)
    if (!IsBlankChar(c)) return false;
  return true;
}

bool IsEmptyValue(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: return true;
    case Kind::Logical: return !v.AsLogical();
    case Kind::Number: return v.Num() == 0.0;
    case Kind::Text: return IsBlankText(v.AsText());
    case Kind::Date: return v.AsDate().IsEmpty();
    // A timestamp is empty only when both its day and its time are zero.
    case Kind::Timestamp: return v.AsTimestamp().julian == 0 && v.AsTimestamp().millis == 0;
    case Kind::Array: return v.AsArray().Empty();
    case Kind::Hash: return v.AsHash().Empty();
    case Kind::Object:
    // Objects and callables are never empty.
    case Kind::Callable: return false;
  }
  return false;
}

// ---------------------------------------------------------------- case, split

std::string Upper(std::string_view s) {
  std::string out(s);
  // Only ASCII letters change; every other byte passes through unchanged.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string LowerWithoutBlanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (IsBlankChar(c)) continue;
    // Blanks are the four characters of IsBlankChar: "A b\tC" gives "abc".
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Always at least one part: "" gives one empty part, "a,,b" gives "a", "", "b", and a trailing
// delimiter adds an empty last part.
std::vector<std::string> Split(std::string_view s, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find(delimiter, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      break;
    }
    parts.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
  return parts;
}

}  // namespace zr
