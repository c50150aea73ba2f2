// TextForms.h - the text forms of values and the text rules every component shares.
//
// Free functions shared by every component, so that a number, date or
// comparison reads the same in a render item, a CSV cell and a formula. Each
// returns a new text (or a view into its argument, for trimming) and never
// throws. Numbers are formatted from the shortest decimal text that reads
// back as the double, rounded half away from zero on those digits (2.675 with
// 2 decimals gives 2.68); nothing here goes through printf, strtod or the
// process locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

// ---- numbers

// Value rounded half away from zero to `decimals` places and written with "."
// and exactly that many decimals, "-" before negatives (never before a value
// that rounds to zero), no padding.
std::string FormatFixed(double v, int decimals);

// The number's text form: right-aligned in a field of 10 characters for the
// integer part (20 for v >= 1e10 or v <= -1e9; wider still when the integer
// part needs it) plus the point and decimals.
std::string NumberText(double v, int decimals);
inline std::string NumberText(const Number& n) { return NumberText(n.value, n.decimals); }
// The same without leading blanks.
std::string NumberTextTrim(double v, int decimals);
inline std::string NumberTextTrim(const Number& n) { return NumberTextTrim(n.value, n.decimals); }

// Value rounded to `decimals` and right-aligned in `width` characters; `width`
// asterisks when it does not fit (an empty text for a width below 1).
std::string NumberWidth(double v, int width, int decimals = 0);
// The same with leading zeros in place of the leading blanks ("-" first).
std::string NumberZeroFill(double v, int width, int decimals = 0);
// Text form of a whole number: width 20, 0 decimals, trimmed; an amount that
// needs more than 20 characters is written in full instead of asterisks.
std::string WholeNumberText(double v);
// How many decimals the value really has (width 30 with 10 decimals, trimmed,
// trailing zeros and point removed): 2.5 gives 1, 3 gives 0.
int RealDecimals(double v);

// Reads a number at the start of a text: leading blanks (space, TAB, CR, LF),
// an optional sign, digits, an optional "." and digits; no exponent. Text that
// does not begin with a number gives 0. Decimals: digits read after the point.
// More integer digits than a double can hold give infinity; a value too
// small for a double gives 0.
Number TextToNumber(std::string_view s);

// ---- generic and expression texts

// NIL, .T./.F., untrimmed number text, text as is, mm/dd/yy, timestamp as
// "mm/dd/yy hh:mm:ss.fff"; containers, objects and callables give "".
std::string GenericText(const Value& v);
// The plain text form most classes give a value: nil "", a text unchanged (not
// trimmed), a number its trimmed text form, true "1" and false "", any other
// value its generic text form, trimmed.
std::string ValueText(const Value& v);
// The same, except that a whole number is written without decimals
// (WholeNumberText): 12 carrying 2 decimals gives "12", not "12.00". The
// formula language reads numbers this way.
std::string ValueTextWhole(const Value& v);
// The value written as an expression: "NIL", ".T.", 12.50, "text", 0d20260907,
// t"2026-09-07 11:42:34.000", {1, "a"}, {"k"=>1}, {=>}, {|| ... }, objects as
// {ClassName}. A text holding a double quote is written between single
// quotes, else between square brackets, else as double-quoted pieces joined
// with + '"' +. A container inside itself (or nested deeper than 1,000) is
// written "{...}".
std::string ExpressionText(const Value& v);
void AppendExpressionText(std::string& out, const Value& v);

// ---- dates

// A date outside years 1..9999 is written like the empty date.
std::string DateToDTOS(Date d);              // "YYYYMMDD", 8 blanks when empty
Date DTOSToDate(std::string_view s);         // empty date when no valid day
std::string DateToMDY(Date d);               // "mm/dd/yy", "  /  /  " when empty
std::string TimeOfDayText(int millis);       // "hh:mm:ss"
std::string TimeOfDayTextMs(int millis);     // "hh:mm:ss.fff"
std::string TimestampToDTOSHMS(Timestamp t); // "YYYYMMDD HHMMSS"
double TimestampToNumber(Timestamp t);       // days, time of day as the fraction

// ---- text comparison

inline bool TextEqualExact(std::string_view a, std::string_view b) { return a == b; }
// True when b is empty or a begins with b.
bool TextEqualNonExact(std::string_view a, std::string_view b);
// Orderings: non-exact equality decides first, then bytes.
bool TextLess(std::string_view a, std::string_view b);
bool TextLessEq(std::string_view a, std::string_view b);
bool TextGreater(std::string_view a, std::string_view b);
bool TextGreaterEq(std::string_view a, std::string_view b);
// Whether `needle` occurs in `hay`; false for an empty needle.
bool TextContains(std::string_view needle, std::string_view hay);

// First 0-based index of an element matching `needle` (non-exact with the
// element on the left for texts, equal value for numbers); -1 when none.
long ArrayScan(const Array& a, const Value& needle);

// ---- trimming and emptiness

inline bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string_view TrimLeft(std::string_view s);   // spaces, TABs, CRs, LFs
std::string_view TrimRight(std::string_view s);  // spaces only
std::string_view Trim(std::string_view s);       // both of the above
bool IsBlankText(std::string_view s);            // nothing but blanks
// nil, false, 0, blank text, empty date, empty array or hash.
bool IsEmptyValue(const Value& v);

// ---- case (ASCII letters only) and splitting

std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// Lower-cased (ASCII) with every blank character left out.
std::string LowerWithoutBlanks(std::string_view s);
std::vector<std::string> Split(std::string_view s, char delimiter);

}  // namespace zr
