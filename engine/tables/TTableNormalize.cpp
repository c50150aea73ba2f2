// TTableNormalize.cpp - the normalised form of sections, lines, cells and
// group settings, with width fitting.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Sums within 0.01 of the available width count as meeting it, both for scaling and for the
// remainder pass.
constexpr double kWidthTolerance = 0.01;
// Remainders smaller than this are left alone, so a sum already equal to the available width
// changes nothing.
constexpr double kRemainderEpsilon = 0.000001;

// Only a logical true gives true; nil, text and numbers give false.
bool TrueOnlyWhenTrue(const Value& v) { return v.IsLogical() && v.AsLogical(); }
// Anything but a logical false gives true, so an absent key counts as set.
bool TrueUnlessFalse(const Value& v) { return !(v.IsLogical() && !v.AsLogical()); }

// Any non-text value, nil included, is replaced by the default text.
Value TextOr(const Value& v, const char* def) { return v.IsText() ? v : Value(def); }

// Upper bound used where a value has only a lower limit.
constexpr Number kNoLimit{1e300, 0};

}  // namespace

// The default applies when the key is missing or h is not a hash; the lower bound is applied
// before the upper, e.g. nHeight 0.5 with bounds 1 and no limit becomes 1.
Value TTable::ClampedNumber(const Value& h, std::string_view key, Number def, Number lo, Number hi) {
  const Value* stored = h.IsHash() ? h.AsHash().Find(key) : nullptr;
  Number n = stored ? NumValue(*stored) : def;
  if (!(n.value >= lo.value)) n = lo;  // NaN too
  if (n.value > hi.value) n = hi;
  return Value(n);
}

// Floor for the width left to cells, and the width given to a cell whose own width is missing,
// zero, negative or not finite.
double TTable::MinColumnWidth() { return 5.0; }

// ---- sections

void TTable::MigrateSectionPageBreakCondition() {
  // A table-level condition already set is kept; otherwise the first non-blank line condition, in
  // the order header, groupHeader, groupFooter, detail, footer, is trimmed and taken for the
  // table.
  if (!Trim(cPageBreakCondition).empty()) return;
  for (const char* key : {"header", "groupHeader", "groupFooter", "detail", "footer"}) {
    const Value section = hSections.Get(key);
    for (const Value& line : AsArray(HGet(section, "aLines"))) {
      const Value c = HGet(line, "cPageBreakCondition");
      if (c.IsText() && !Trim(c.AsText()).empty()) {
        cPageBreakCondition = std::string(Trim(c.AsText()));
        return;
      }
    }
  }
}

Hash TTable::NormalizeSections() {
  // Runs before the sections are rebuilt, while the raw lines still hold their conditions; a raw
  // header given as a hash replaces hHeader, otherwise the current one is normalised.
  MigrateSectionPageBreakCondition();
  const Value headerSource = hSections.Get("header");
  if (headerSource.IsHash()) hHeader = headerSource.AsHash();
  NormalizeHeader();
  Hash sections;
  sections.Set("header", hHeader);
  for (const char* key : {"detail", "footer", "groupHeader", "groupFooter"}) {
    // Each section key gets an entry even when its raw value is absent, then holding an empty
    // aLines.
    sections.Set(key, NormalizeSection(hSections.Get(key), key, key));
  }
  hSections = sections;
  // Group settings are rebuilt only after the sections are.
  hGroup = NormalizeGroupSettings(Value(hGroup));
  return hSections;
}

void TTable::NormalizeHeader() {
  const Value key = hHeader.Get("cSectionKey");
  // A text cSectionKey chooses the line options, e.g. a header keyed "detail" gets detail options
  // such as lForceAccumulators and hZebraPattern.
  hHeader = NormalizeSection(Value(hHeader), "header", key.IsText() ? key.AsText() : "header");
  // The normalised header keeps a given section key, so that normalising it
  // again chooses the same line options.
  if (key.IsText()) hHeader.Set("cSectionKey", key);
}

Hash TTable::NormalizeSection(const Value& hRaw, std::string_view cSection,
                              std::string_view cOptionsKey) {
  // lShowGrid defaults to true and only sets the default of each line's vertical separators.
  const bool showGrid = TrueUnlessFalse(HGet(hRaw, "lShowGrid", true));
  Array lines;
  std::size_t position = 0;
  for (const Value& raw : AsArray(HGet(hRaw, "aLines"))) {
    // Positions count from 1 and include entries that are not hashes, which become empty hashes
    // with every default, so a default name matches the line's slot.
    ++position;
    const Value line = raw.IsHash() ? raw : Value(Hash());
    lines.Add(Value(NormalizeLine(line, position, cOptionsKey, showGrid)));
  }
  Hash section;
  section.Set("aLines", lines);
  // Only the two group sections keep a section-level flag; any other raw section key is dropped.
  if (cSection == "groupHeader") {
    section.Set("lConcatNextDataLine", TrueOnlyWhenTrue(HGet(hRaw, "lConcatNextDataLine")));
  } else if (cSection == "groupFooter") {
    section.Set("lAlsoOnEmptyGroup", TrueOnlyWhenTrue(HGet(hRaw, "lAlsoOnEmptyGroup")));
  }
  return section;
}

// ---- lines

Hash TTable::NormalizeLine(const Value& line, std::size_t nPosition, std::string_view cOptionsKey,
                           bool lShowGrid) {
  // Padding and reserved space are normalised first because cell fitting subtracts their left and
  // right sides.
  const Hash padding = NormalizeHeaderLinePadding(HGet(line, "hPadding"));
  const Hash reserved = NormalizeLineReservedSpace(HGet(line, "hReservedSpace"));
  const Array cells = FitLineCells(line, padding, reserved);

  Hash head;
  // A present cName of any type is turned to text; otherwise the name is "Cabecera " followed by
  // the position.
  head.Set("cName", HHas(line, "cName")
                        ? Value(StringValue(HGet(line, "cName")))
                        : Value("Cabecera " + WholeNumberText(static_cast<double>(nPosition))));
  // Default height 8, at least 1, with no upper limit.
  head.Set("nHeight", ClampedNumber(line, "nHeight", Number{8, 0}, Number{1.0, 0}, kNoLimit));
  head.Set("cConditionFormula", TextOr(HGet(line, "cConditionFormula"), ""));

  Hash tail;
  tail.Set("hBackground", NormalizeHeaderLineBackground(HGet(line, "hBackground")));
  tail.Set("hBorder", NormalizeHeaderLineBorder(HGet(line, "hBorder"), lShowGrid));
  tail.Set("hPadding", padding);
  tail.Set("hReservedSpace", reserved);
  tail.Set("aCells", cells);
  return TableMerge(head, NormalizeLineAdvancedOptions(line, cOptionsKey), Value(tail));
}

Array TTable::FitLineCells(const Value& line, const Hash& padding, const Hash& reserved) {
  // Available width is the table width minus the left and right reserved space and padding, e.g.
  // 100 - 2 - 2 - 1 - 1 = 94, but never below 5.
  const Number tableWidth = NumValue(nWidth);
  Number available = tableWidth;
  for (const Hash* h : {&reserved, &padding}) {
    available = Number::Subtract(available, h->Get("nLeft").AsNumber());
    available = Number::Subtract(available, h->Get("nRight").AsNumber());
  }
  if (available.value < MinColumnWidth()) available = Number{MinColumnWidth(), 0};

  Array source = AsArray(HGet(line, "aCells"));
  // With no cells, one cell of the full table width stands in; when that is wider than the
  // available width, the scaling below brings it down.
  if (source.Empty()) {
    Hash standIn;
    standIn.Set("nWidth", Value(tableWidth));
    source = Array();
    source.Add(Value(standIn));
  }

  std::vector<Hash> cells;
  Number sum{0, 0};
  for (const Value& raw : source) {
    const Value cell = raw.IsHash() ? raw : Value(Hash());
    Number w = NumValue(HGet(cell, "nWidth", 0));
    // Missing, zero, negative or non-finite widths become 5; positive widths under 0.1 become 0.1.
    if (!std::isfinite(w.value) || w.value <= 0) {
      w = Number{MinColumnWidth(), 0};
    } else if (w.value < 0.1) {
      w = Number{0.1, 1};
    }
    sum = Number::Add(sum, w);
    cells.push_back(NormalizeHeaderCell(cell, w));
  }

  // Fitting never makes a cell narrower than 0.1 mm, and the widths it gives
  // sum to the available width whenever the cells can meet it, so that
  // normalising the result again changes nothing.
  const Number minimum{0.1, 1};
  bool scaled = false;
  // Only a line wider than the available width is scaled; a narrower one is left as it is unless
  // it is within the tolerance. E.g. three cells of 40 in 100: factor 0.8333, each 33.3, sum 99.9,
  // and the remainder pass gives the last cell 33.4.
  if (sum.value - available.value > kWidthTolerance) {
    const double factor = available.value / sum.value;
    for (Hash& cell : cells) {
      Value& w = *cell.Find("nWidth");
      w = Value::Num(std::max(minimum.value, RoundHalfAway(w.Num() * factor, 1)), 1);
    }
    scaled = true;
  }
  if (scaled || std::fabs(sum.value - available.value) <= kWidthTolerance) {
    Number current{0, 0};
    for (const Hash& cell : cells) current = Number::Add(current, cell.Get("nWidth").AsNumber());
    Number remainder = Number::Subtract(available, current);
    if (std::fabs(remainder.value) > kRemainderEpsilon) {
      // The last cell takes up the remainder; what it cannot give without
      // going below the minimum is taken from its neighbours, right to left.
      for (std::size_t i = cells.size(); i-- > 0 && std::fabs(remainder.value) > kRemainderEpsilon;) {
        Value& w = *cells[i].Find("nWidth");
        // A negative remainder is taken from the last cell first; e.g. a last cell of 0.1 asked to
        // give 0.3 stays at 0.1 and passes -0.3 on to its left neighbour.
        Number taken = Number::Add(w.AsNumber(), remainder);
        remainder = Number{0, remainder.decimals};
        if (taken.value < minimum.value) {
          remainder = Number::Subtract(taken, minimum);
          taken = minimum;
        }
        // Cells that end up unchanged keep their value as it was; the last cell is always written.
        if (taken.value != w.Num() || i + 1 == cells.size()) w = Value(taken);
      }
    }
    Value& last = *cells.back().Find("nWidth");
    // Guards the last cell's minimum once the loop ends with a remainder left over.
    if (last.Num() < minimum.value) last = Value(minimum);
  }
  Array result;
  result.Reserve(cells.size());
  for (Hash& cell : cells) result.Add(Value(std::move(cell)));
  return result;
}

Hash TTable::NormalizeLineAdvancedOptions(const Value& line, std::string_view cSection) {
  Hash o;
  // lKeepTogether is the only option on by default for every section.
  o.Set("lKeepTogether", TrueUnlessFalse(HGet(line, "lKeepTogether", true)));
  o.Set("lIgnoreEmpty", TrueOnlyWhenTrue(HGet(line, "lIgnoreEmpty")));
  o.Set("lPageBreakBefore", TrueOnlyWhenTrue(HGet(line, "lPageBreakBefore")));
  o.Set("cSuppressCondition", TextOr(HGet(line, "cSuppressCondition"), ""));
  const bool groupHeader = cSection == "groupHeader";
  const bool groupFooter = cSection == "groupFooter";
  // Header and group header lines carry no page-break-after flag.
  if (cSection == "detail" || groupFooter || cSection == "footer") {
    o.Set("lPageBreakAfter", TrueOnlyWhenTrue(HGet(line, "lPageBreakAfter")));
  }
  if (groupHeader || groupFooter) {
    o.Set("cGroupExpression", TextOr(HGet(line, "cGroupExpression"), ""));
    // When the key is absent the default is true for group footer lines and false for group header
    // lines; a present value that is not logical gives false.
    o.Set("lKeepWithPrevious", TrueOnlyWhenTrue(HGet(line, "lKeepWithPrevious", groupFooter)));
    Array resets;
    // Names that are not text are dropped.
    for (const Value& name : AsArray(HGet(line, "aResetAcumuladores"))) {
      if (name.IsText()) resets.Add(name);
    }
    o.Set("aResetAcumuladores", resets);
  }
  if (groupHeader) o.Set("lRepeatAsHeader", TrueOnlyWhenTrue(HGet(line, "lRepeatAsHeader")));
  if (cSection == "detail") {
    o.Set("lForceAccumulators", TrueOnlyWhenTrue(HGet(line, "lForceAccumulators")));
    o.Set("hZebraPattern", NormalizeZebraPattern(HGet(line, "hZebraPattern")));
  }
  return o;
}

Hash TTable::NormalizeZebraPattern(const Value& hRaw) {
  const auto color = [&](const char* key, const char* def) {
    const Value v = HGet(hRaw, key);
    return IsHexColor6(v) ? Value(Lower(v.AsText())) : Value(def);
  };
  // The integer part of nPattern is kept; a negative or NaN pattern becomes 0.
  Number pattern = Number::IntPart(NumValue(HGet(hRaw, "nPattern", 0)));
  if (!(pattern.value >= 0)) pattern = Number{0, 0};
  Hash z;
  z.Set("lEnabled", TrueOnlyWhenTrue(HGet(hRaw, "lEnabled")));
  z.Set("nPattern", Value(pattern));
  // Colours must pass IsHexColor6 and are stored in lower case; any other value takes the default.
  z.Set("cColor1", color("cColor1", "#ffffff"));
  z.Set("cColor2", color("cColor2", "#f3f4f6"));
  z.Set("nColor1Opacity", ClampedNumber(hRaw, "nColor1Opacity", Number{1, 0}, Number{0, 0}, Number{1, 0}));
  z.Set("nColor2Opacity", ClampedNumber(hRaw, "nColor2Opacity", Number{1, 0}, Number{0, 0}, Number{1, 0}));
  return z;
}

Hash TTable::DefaultHeaderLineBackground() { return NormalizeHeaderLineBackground(Value()); }

Hash TTable::NormalizeHeaderLineBackground(const Value& hRaw) {
  Hash b;
  b.Set("cColor", TextOr(HGet(hRaw, "cColor"), ""));
  b.Set("cColorFormula", TextOr(HGet(hRaw, "cColorFormula"), ""));
  b.Set("cFillStyle", TextOr(HGet(hRaw, "cFillStyle"), "solid"));
  b.Set("cFillColor2", TextOr(HGet(hRaw, "cFillColor2"), "#ffffff"));
  b.Set("cFillColor3", TextOr(HGet(hRaw, "cFillColor3"), "#ffffff"));
  b.Set("nFillOpacity", ClampedNumber(hRaw, "nFillOpacity", Number{1, 0}, Number{0, 0}, Number{1, 0}));
  return b;
}

Hash TTable::DefaultHeaderLineBorder() { return NormalizeHeaderLineBorder(Value(), true); }

Hash TTable::NormalizeHeaderLineBorder(const Value& hRaw, bool lShowGrid) {
  Hash b;
  // Each side is drawn unless set to a logical false.
  for (const char* key : {"lTop", "lBottom", "lLeft", "lRight"}) {
    b.Set(key, TrueUnlessFalse(HGet(hRaw, key, true)));
  }
  b.Set("lVerticalSeparators",
        HHas(hRaw, "lVerticalSeparators") ? TrueUnlessFalse(HGet(hRaw, "lVerticalSeparators")) : lShowGrid);
  b.Set("cColor", TextOr(HGet(hRaw, "cColor"), ""));
  b.Set("cColorFormula", TextOr(HGet(hRaw, "cColorFormula"), ""));
  b.Set("nWidth", ClampedNumber(hRaw, "nWidth", Number{0, 0}, Number{0, 0}, kNoLimit));
  // Corner rounding is clamped to 0 through 100; the width only to non-negative values.
  b.Set("nRounded", ClampedNumber(hRaw, "nRounded", Number{0, 0}, Number{0, 0}, Number{100, 0}));
  return b;
}

Hash TTable::DefaultHeaderLinePadding() { return NormalizeHeaderLinePadding(Value()); }

Hash TTable::NormalizeHeaderLinePadding(const Value& hRaw) {
  Hash p;
  for (const char* key : {"nTop", "nRight", "nBottom", "nLeft"}) {
    p.Set(key, ClampedNumber(hRaw, key, Number{0, 0}, Number{0, 0}, kNoLimit));
  }
  return p;
}

Hash TTable::DefaultLineReservedSpace() { return NormalizeHeaderLinePadding(Value()); }

// Reserved space has the same shape as padding: four sides, each non-negative and 0 by default.
Hash TTable::NormalizeLineReservedSpace(const Value& hRaw) { return NormalizeHeaderLinePadding(hRaw); }

// ---- cells

Hash TTable::DefaultHeaderCell(Number nCellWidth) { return NormalizeHeaderCell(Value(), nCellWidth); }

Hash TTable::NormalizeHeaderCell(const Value& cell, Number nCellWidth) {
  const Value border = HGet(cell, "hBorder");
  Hash b;
  // A cell border has sides, colour and width only, without the colour formula or rounding of a
  // line border.
  for (const char* key : {"lTop", "lRight", "lBottom", "lLeft"}) {
    b.Set(key, TrueUnlessFalse(HGet(border, key, true)));
  }
  b.Set("cColor", TextOr(HGet(border, "cColor"), ""));
  b.Set("nWidth", ClampedNumber(border, "nWidth", Number{0, 0}, Number{0, 0}, kNoLimit));

  Hash c;
  // The width comes from fitting, never from the raw cell.
  c.Set("nWidth", Value(nCellWidth));
  c.Set("hContent", NormalizeHeaderCellContent(HGet(cell, "hContent")));
  c.Set("hBackground", NormalizeHeaderCellBackground(HGet(cell, "hBackground")));
  c.Set("hBorder", b);
  return c;
}

Hash TTable::DefaultHeaderCellBackground() { return DefaultHeaderLineBackground(); }

Hash TTable::NormalizeHeaderCellBackground(const Value& hRaw) { return NormalizeHeaderLineBackground(hRaw); }

Value TTable::NormalizeHeaderCellContent(const Value& hRaw) {
  const Value type = HGet(hRaw, "cType");
  const Value object = HGet(hRaw, "hObject");
  // Content is kept only for the three types listed, with a hash object, which is stored as given;
  // anything else drops the content to nil.
  if (!type.IsText() || !object.IsHash()) return Value();
  const std::string& t = type.AsText();
  if (t != "TText" && t != "TBarcode" && t != "TImage") return Value();
  Hash content;
  content.Set("cType", type);
  content.Set("hObject", object);
  return Value(content);
}

// ---- group settings

Hash TTable::NormalizeGroupSettings(const Value& hRaw) {
  Array expressions;
  // Builds the list the same way as GroupExpressions: duplicates by trimmed text dropped, and the
  // break expression put first when it is not already present.
  for (const Value& e : AsArray(HGet(hRaw, "aBreakExpressions"))) CollectGroupExpression(expressions, e);
  // The break expression is stored untrimmed, exactly as given.
  const Value breakExpr = TextOr(HGet(hRaw, "cBreakExpression"), "");
  if (!breakExpr.AsText().empty() && !GroupExpressionCollected(expressions, breakExpr.AsText())) {
    expressions.Insert(0, breakExpr);
  }
  Hash g;
  g.Set("cBreakExpression", breakExpr);
  g.Set("aBreakExpressions", expressions);
  // Skipping empty values is on only when the flag is a logical true.
  g.Set("lSkipEmptyValues", TrueOnlyWhenTrue(HGet(hRaw, "lSkipEmptyValues")));
  return g;
}

}  // namespace zr
