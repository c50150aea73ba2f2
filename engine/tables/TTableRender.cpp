// TTableRender.cpp - render items of table lines, cells and column rules, and
// the cell object and render caches.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/barcodes/TZRBarcode.h"
#include "engine/objects/TZRImage.h"
#include "engine/tables/ContextoTabla.h"
#include "engine/tables/TTable.h"
#include "engine/texts/TText.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Slack allowed when PreviousAdjacentBottomBorderExists compares x, width and the bottom edge of
// an earlier rectangle with a new line, so a difference of up to 0.25 still counts as touching.
constexpr double kAdjacentTolerance = 0.25;

// Positions and sizes carry 2 display decimals, stacking values 3.
Value Mm(double v) { return Value::Num(v, 2); }
Value Z(double v) { return Value::Num(v, 3); }

// Milliseconds since t0 as a fraction, measured on the steady clock so changes to wall time do not
// skew it.
double ElapsedMs(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Adds ms to a running total under key; an absent or non-numeric value is replaced by ms itself,
// and the sum is kept with 3 display decimals.
void AddMs(Hash& diagnostics, std::string_view key, double ms) {
  Value* v = diagnostics.Find(key);
  if (v && v->IsNumber()) {
    *v = Value::Num(v->Num() + ms, 3);
  } else {
    diagnostics.Set(key, Value::Num(ms, 3));
  }
}

// Writes the same z into the three stacking keys by name, for hashes whose key positions are not
// fixed by a prototype: cached copies and the fixed edge item.
void SetStacking(Hash& item, double z) {
  item.Set("ordenOriginal", Z(z));
  item.Set("capa", Z(z));
  item.Set("zIndex", Z(z));
}

// The same fixed tail values the prototypes carry, for the edge item that is built key by key.
void SetShapeTail(Hash& item) {
  item.Set("rotacionOriginal", 0);
  item.Set("rotacion", 0);
  item.Set("opacidad", 1);
  item.Set("sombraTamano", 0);
  item.Set("sombraTransparencia", 50);
  item.Set("sombraColor", "#000000");
}

// Keeps opacities in 0..1, so 1.4 gives 1 and -0.2 gives 0.
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A flag of a border hash read as a logical, absent counting as true.
bool FlagOn(const Hash& border, std::string_view key) {
  const Value* v = border.Find(key);
  return !v || TTable::BoolValue(*v);
}

// Render items are made from prototypes holding every key in order with its
// fixed value: a copy of a flat hash is much cheaper than building it key by
// key. The positions below index those keys.
Hash ShapePrototype(std::initializer_list<std::pair<const char*, Value>> keys) {
  // Keys are set in the order given, and that order is what ValueAt positions and the enums rely
  // on.
  Hash h;
  h.Reserve(keys.size());
  for (const auto& [k, v] : keys) h.Set(k, v);
  return h;
}

// Table line render item (28 keys).
enum LineKey { kLId, kLTipo, kLX, kLY, kLAncho, kLAlto, kLColorBorde, kLGrosorBorde, kLSup, kLDer, kLInf, kLIzq,
               kLColorFondo, kLOpacidadRelleno = 16, kLRedondeoMm = 18, kLOrden = 25, kLCapa, kLZ };
// Positions in LineKey follow the key list: opacidadRelleno is 16, redondeoMm 18, and
// ordenOriginal, capa and zIndex are 25 to 27. Inserting a key in the middle shifts later
// positions, so the enum must change with it. The static hash is built once and shared, and
// builders Clone it before writing.
const Hash& LinePrototype() {
  static const Hash proto = ShapePrototype(
      {{"id", ""}, {"tipo", "rectangulo"}, {"x", 0}, {"y", 0}, {"ancho", 0}, {"alto", 0}, {"colorBorde", ""},
       {"grosorBorde", 0}, {"bordeSuperior", true}, {"bordeDerecho", true}, {"bordeInferior", true},
       {"bordeIzquierdo", true}, {"colorFondo", ""}, {"estiloRelleno", "solid"}, {"colorRelleno2", "#ffffff"},
       {"colorRelleno3", "#ffffff"}, {"opacidadRelleno", 1}, {"redondeo", 0}, {"redondeoMm", 0},
       {"rotacionOriginal", 0}, {"rotacion", 0}, {"opacidad", 1}, {"sombraTamano", 0}, {"sombraTransparencia", 50},
       {"sombraColor", "#000000"}, {"ordenOriginal", 0}, {"capa", 0}, {"zIndex", 0}});
  return proto;
}

// Cell background render item (27 keys).
enum BackgroundKey { kBId, kBX = 2, kBY, kBAncho, kBAlto, kBColorFondo = 12, kBEstilo, kBRelleno2, kBRelleno3,
                     kBOpacidad, kBOrden = 24, kBCapa, kBZ };
// Unlike the line prototype, this one has no redondeoMm, all four border flags false and a
// transparent border colour, so ordenOriginal falls at 24.
const Hash& BackgroundPrototype() {
  static const Hash proto = ShapePrototype(
      {{"id", ""}, {"tipo", "rectangulo"}, {"x", 0}, {"y", 0}, {"ancho", 0}, {"alto", 0},
       {"colorBorde", "transparent"}, {"grosorBorde", 0}, {"bordeSuperior", false}, {"bordeDerecho", false},
       {"bordeInferior", false}, {"bordeIzquierdo", false}, {"colorFondo", ""}, {"estiloRelleno", "solid"},
       {"colorRelleno2", "#ffffff"}, {"colorRelleno3", "#ffffff"}, {"opacidadRelleno", 1}, {"redondeo", 0},
       {"rotacionOriginal", 0}, {"rotacion", 0}, {"opacidad", 1}, {"sombraTamano", 0}, {"sombraTransparencia", 50},
       {"sombraColor", "#000000"}, {"ordenOriginal", 0}, {"capa", 0}, {"zIndex", 0}});
  return proto;
}

// Column rule render item (27 keys).
enum RuleKey { kRId, kRX = 2, kRY, kRAncho, kRAlto, kRColor, kRGrosor, kRColorBorde = 10, kRColorFondo = 16,
               kROrden = 24, kRCapa, kRZ };
// A vertical "linea" item whose colour goes into color, colorBorde and colorFondo at positions 6,
// 10 and 16.
const Hash& RulePrototype() {
  static const Hash proto = ShapePrototype(
      {{"id", ""}, {"tipo", "linea"}, {"x", 0}, {"y", 0}, {"ancho", 0}, {"alto", 0}, {"color", ""}, {"grosor", 0},
       {"orientacion", "vertical"}, {"estilo", "solid"}, {"colorBorde", ""}, {"grosorBorde", 0},
       {"bordeSuperior", false}, {"bordeDerecho", false}, {"bordeInferior", false}, {"bordeIzquierdo", false},
       {"colorFondo", ""}, {"redondeo", 0}, {"rotacionOriginal", 0}, {"rotacion", 0}, {"opacidad", 1},
       {"sombraTamano", 0}, {"sombraTransparencia", 50}, {"sombraColor", "#000000"}, {"ordenOriginal", 0},
       {"capa", 0}, {"zIndex", 0}});
  return proto;
}

// Needs the three stacking keys to sit next to each other starting at first, as they do at the end
// of each prototype.
void SetStackingAt(Hash& item, std::size_t first, double z) {
  const Value v = Z(z);
  item.ValueAt(first) = v;
  item.ValueAt(first + 1) = v;
  item.ValueAt(first + 2) = v;
}

// Suffix used in content ids; any type other than the two named ones gives "text", so TText cells
// end in "_text".
const char* ItemKind(std::string_view cType) {
  if (cType == "TBarcode") return "barcode";
  if (cType == "TImage") return "image";
  return "text";
}

}  // namespace

// ---- ids

const std::string& TTable::IdStem(std::string_view cSection, long k) const {
  // Memoises the stem in mutable members and returns a reference to cStem_, which the next call
  // with other arguments overwrites, so callers must use it at once. For example, table id "t1",
  // section "detail" and record 3 give "t1_detail_r3", and kNoRecord gives "t1_detail". The table
  // id is read and compared on every call, so renaming the table also rebuilds the stem.
  const std::string id = StringValue(cId);
  if (k == nStemRecord_ && cSection == cStemSection_ && id == cStemId_) return cStem_;
  cStemId_ = id;
  cStemSection_ = cSection;
  nStemRecord_ = k;
  cStem_ = id;
  cStem_ += '_';
  cStem_ += cSection;
  if (k != kNoRecord) {
    cStem_ += "_r";
    cStem_ += std::to_string(k);
  }
  return cStem_;
}

std::string TTable::LineRenderId(std::string_view cSection, long k, long nLine) const {
  return IdStem(cSection, k) + "_line_" + std::to_string(nLine);
}

std::string TTable::CellBackgroundRenderId(std::string_view cSection, long k, long nLine, long nCell) const {
  return IdStem(cSection, k) + "_" + std::to_string(nLine) + "_" + std::to_string(nCell) + "_cell_bg";
}

std::string TTable::CellContentRenderId(std::string_view cSection, long k, long nLine, long nCell,
                                        std::string_view cKind) const {
  // For example "t1_detail_r3_2_0_barcode" for a barcode cell.
  return IdStem(cSection, k) + "_" + std::to_string(nLine) + "_" + std::to_string(nCell) + "_" +
         ItemKind(cKind);
}

std::string TTable::VerticalSeparatorRenderId(std::string_view cSection, long k, long nLine, long i) const {
  // i is the separator's number; RenderSectionLines passes the index of the cell to its right.
  return IdStem(cSection, k) + "_v_" + std::to_string(nLine) + "_" + std::to_string(i);
}

// ---- geometry and colours

double TTable::LineRenderWidth(const Hash& line) const {
  // Adds up cell widths, counting negative widths as 0, so cells of 30, 20 and -5 give 50. When
  // the sum is 0, because there are no cells or none has a width, the table width is used, with a
  // floor of 0.1.
  double w = 0;
  for (const Value& cell : AsArray(line.Get("aCells"))) w += std::max(0.0, NumValue(HGet(cell, "nWidth")).value);
  if (w > 0) return w;
  return std::max(0.1, NumValue(nWidth).value);
}

double TTable::LineRenderLeft(const Hash& line, std::string_view cSection, double w) const {
  // Reserved space on either side pins the line to the table's left edge plus the reserved left.
  const Value reserved = line.Get("hReservedSpace");
  const double left = NumValue(HGet(reserved, "nLeft")).value;
  const double right = NumValue(HGet(reserved, "nRight")).value;
  const double tableLeft = NumValue(nLeft).value;
  if (left > 0 || right > 0) return tableLeft + left;
  // Group header lines are left aligned; any other line is centred in the table, so a 60 wide line
  // in a 100 wide table starts 20 in, and a line at least as wide as the table starts at its left
  // edge.
  if (cSection == "groupHeader" || cSection == "groupHeaderRepeat") return tableLeft;
  const double tableWidth = std::max(0.1, NumValue(nWidth).value);
  return w >= tableWidth ? tableLeft : tableLeft + (tableWidth - w) / 2;
}

bool TTable::LineUsesFixedVerticalSeparators(const Hash& line, std::string_view cSection) const {
  // Fixed column rules apply only to detail lines that have more than one cell.
  return lFixedSeparators && cSection == "detail" && AsArray(line.Get("aCells")).Len() > 1;
}

double TTable::LineBorderWidth(const Hash& border) const {
  // The border's own nWidth wins over the table default nBorderWidth, and the result is never
  // below 0.1.
  const Value* w = border.Find("nWidth");
  return std::max(0.1, NumValue(w ? *w : nBorderWidth).value);
}

std::string TTable::LineBackgroundColor(const Hash& background, ContextoTabla& ctx) {
  // A non-blank colour formula takes precedence: it is evaluated with cColor passed as the
  // fallback, and the result is lowercased. Otherwise only a 6-digit hex colour is kept, and
  // anything else becomes "transparent", which CellBackgroundRenderizable treats as no background
  // at all.
  const std::string formula(Trim(StringValue(background.Get("cColorFormula"))));
  if (!formula.empty()) {
    return Lower(EvaluarColor(ctx.Objeto(), Value(formula), background.Get("cColor"), Value(true)));
  }
  const Value color(Lower(Trim(StringValue(background.Get("cColor")))));
  return IsHexColor6(color) ? color.AsText() : "transparent";
}

std::string TTable::LineBorderColor(const Hash& border, const Value& hBox, ContextoTabla& ctx) {
  // Same order as backgrounds, but an invalid colour falls back first to the box's colorBorde and
  // then to the table's cBorderColor.
  const std::string formula(Trim(StringValue(border.Get("cColorFormula"))));
  if (!formula.empty()) {
    return Lower(EvaluarColor(ctx.Objeto(), Value(formula), border.Get("cColor"), Value(true)));
  }
  const Value color(Lower(Trim(StringValue(border.Get("cColor")))));
  if (IsHexColor6(color)) return color.AsText();
  if (HHas(hBox, "colorBorde")) return StringValue(HGet(hBox, "colorBorde"));
  return StringValue(cBorderColor);
}

std::string TTable::ZebraLineBackgroundColor(const Hash& zebra, long g, const std::string& cColor) {
  const Value enabled = zebra.Get("lEnabled");
  // Striping applies only when lEnabled is a logical true; a missing or non-logical flag leaves
  // the incoming colour.
  if (!(enabled.IsLogical() && enabled.AsLogical())) return cColor;
  // Records alternate: g 0 takes cColor1, g 1 takes cColor2, g 2 takes cColor1 again. An invalid
  // stripe colour keeps the plain fill.
  const Value c = zebra.Get((g + 1) % 2 == 1 ? "cColor1" : "cColor2");
  return IsHexColor6(c) ? Lower(c.AsText()) : cColor;
}

double TTable::ZebraLineFillOpacity(const Hash& zebra, long g, double nOpacity) {
  const Value enabled = zebra.Get("lEnabled");
  if (!(enabled.IsLogical() && enabled.AsLogical())) return nOpacity;
  // A missing stripe opacity counts as 1 and the result is clamped to 0..1.
  return Clamp01(NumValue(zebra.Get((g + 1) % 2 == 1 ? "nColor1Opacity" : "nColor2Opacity", 1)).value);
}

double TTable::LineBorderRadiusMm(double h, const Hash& border) const {
  // nRounded is a percentage from 0 to 100 of half the shorter of table width and line height.
  // With width 100, height 8 and 50 this gives s 8 and radius min(4, 2) = 2; 100 gives the full 4.
  const double r = std::clamp(NumValue(border.Get("nRounded")).value, 0.0, 100.0);
  const double s = std::max(0.0, std::min(NumValue(nWidth).value, h));
  return std::min(s / 2, s * r / 200);
}

bool TTable::PreviousAdjacentBottomBorderExists(const Array& aItems, double x, double y, double w) {
  // Scans from the newest item back; items that are not rectangles with a bottom border on, or
  // whose x or width differ by more than the tolerance, are skipped. The first match alone
  // decides, by whether its bottom (y + alto) meets y. For example, a match at y 10 with alto 8
  // meets a new line at y 18.
  for (std::size_t i = aItems.Len(); i-- > 0;) {
    const Value* item = &aItems[i];
    if (!item->IsHash()) continue;
    const Hash& h = item->AsHash();
    const Value* tipo = h.Find("tipo");
    const Value* bottom = h.Find("bordeInferior");
    if (!tipo || !tipo->IsText() || tipo->AsText() != "rectangulo") continue;
    if (!bottom || !bottom->IsLogical() || !bottom->AsLogical()) continue;
    if (std::fabs(NumValue(h.Get("x")).value - x) > kAdjacentTolerance) continue;
    if (std::fabs(NumValue(h.Get("ancho")).value - w) > kAdjacentTolerance) continue;
    return std::fabs(NumValue(h.Get("y")).value + NumValue(h.Get("alto")).value - y) <= kAdjacentTolerance;
  }
  return false;
}

bool TTable::CellBorderDefined(const Array& aCells, std::size_t i) {
  // A cell counts as bordered only when its hBorder is a hash; an index past the end counts as not
  // bordered.
  return i < aCells.Len() && HGet(aCells[i], "hBorder").IsHash();
}

bool TTable::FixedSeparatorCellSideEnabled(const Array& aCells, std::size_t i, std::string_view side) {
  if (i >= aCells.Len()) return false;
  const Value v = HGet(HGet(aCells[i], "hBorder"), side);
  // Only an explicit logical true counts, so an absent side is off here, unlike FlagOn.
  return v.IsLogical() && v.AsLogical();
}

bool TTable::InternalSeparatorEnabled(const Array& aCells, std::size_t i, bool lVerticalSeparators) {
  // Between cells i and i+1, a border defined on either cell overrides the line flag: a rule is
  // drawn when i has lRight or i+1 has lLeft. Only when neither cell has a border does the line's
  // lVerticalSeparators decide.
  if (CellBorderDefined(aCells, i) || CellBorderDefined(aCells, i + 1)) {
    return FixedSeparatorCellSideEnabled(aCells, i, "lRight") || FixedSeparatorCellSideEnabled(aCells, i + 1, "lLeft");
  }
  return lVerticalSeparators;
}

bool TTable::FixedSeparatorInternalEnabled(const Array& aCells, std::size_t i, bool lVerticalSeparators) const {
  return InternalSeparatorEnabled(aCells, i, lVerticalSeparators);
}

Value TTable::FixedSeparatorDetailLine(const Hash& hSecs) const {
  // The first detail line with more than one cell is the model for the fixed rules; when there is
  // none, nil is returned and RenderFixedSeparators draws nothing.
  for (const Value& line : AsArray(HGet(hSecs.Get("detail"), "aLines"))) {
    if (AsArray(HGet(line, "aCells")).Len() > 1) return line;
  }
  return Value();
}

// ---- item builders

Hash TTable::LineaCabeceraRenderizable(const std::string& cId, double x, double y, double w, double h,
                                       double nBorderWidth, const std::string& cBorderColor, const BorderSides& sides,
                                       const std::string& cFill, double nFillOpacity, double nRadius,
                                       double z) const {
  // Copies the prototype and overwrites values by position. Width and height have a floor of 0.1,
  // fill opacity is clamped, and the radius goes into redondeoMm while redondeo stays 0.
  Hash item = LinePrototype().Clone();
  item.ValueAt(kLId) = Value(cId);
  item.ValueAt(kLX) = Mm(x);
  item.ValueAt(kLY) = Mm(y);
  item.ValueAt(kLAncho) = Mm(std::max(0.1, w));
  item.ValueAt(kLAlto) = Mm(std::max(0.1, h));
  item.ValueAt(kLColorBorde) = Value(cBorderColor);
  item.ValueAt(kLGrosorBorde) = Mm(nBorderWidth);
  item.ValueAt(kLSup) = Value(sides.top);
  item.ValueAt(kLDer) = Value(sides.right);
  item.ValueAt(kLInf) = Value(sides.bottom);
  item.ValueAt(kLIzq) = Value(sides.left);
  item.ValueAt(kLColorFondo) = Value(cFill);
  item.ValueAt(kLOpacidadRelleno) = Mm(Clamp01(nFillOpacity));
  item.ValueAt(kLRedondeoMm) = Mm(nRadius);
  SetStackingAt(item, kLOrden, z);
  return item;
}

Hash TTable::TrazoRenderizable(const std::string& cId, double x0, double y, double nThickness, double nHeight,
                               double z, const std::string& cColor) {
  // Keeps the rule centred on the stroke that was asked for even when the 0.1 floor widens it. For
  // example, x0 10 with thickness 0.05 gives thick 0.1 and x 10 + 0.025 - 0.05 = 9.975.
  const double thick = std::max(0.1, nThickness);
  Hash item = RulePrototype().Clone();
  item.ValueAt(kRId) = Value(cId);
  item.ValueAt(kRX) = Mm(x0 + nThickness / 2 - thick / 2);
  item.ValueAt(kRY) = Mm(y);
  item.ValueAt(kRAncho) = Mm(thick);
  item.ValueAt(kRAlto) = Mm(std::max(0.1, nHeight));
  const Value color(cColor);
  item.ValueAt(kRColor) = color;
  item.ValueAt(kRGrosor) = Mm(thick);
  item.ValueAt(kRColorBorde) = color;
  item.ValueAt(kRColorFondo) = color;
  SetStackingAt(item, kROrden, z);
  return item;
}

Hash TTable::FixedSeparatorEdgesRenderizable(double x, double y, double w, double h, double nBorderWidth,
                                             const std::string& cColor, bool lLeft, bool lRight, double z) const {
  // Built key by key into 23 slots: 14 shape keys, the 6 tail keys and 3 stacking keys. The id
  // comes from the table id alone, and only the left and right edges can show, over a transparent
  // fill.
  Hash item;
  item.Reserve(23);
  item.Set("id", StringValue(cId) + "_fixed_sep_edges");
  item.Set("tipo", "rectangulo");
  item.Set("x", Mm(x));
  item.Set("y", Mm(y));
  item.Set("ancho", Mm(std::max(0.1, w)));
  item.Set("alto", Mm(std::max(0.1, h)));
  item.Set("colorBorde", cColor);
  item.Set("grosorBorde", Mm(nBorderWidth));
  item.Set("bordeSuperior", false);
  item.Set("bordeDerecho", lRight);
  item.Set("bordeInferior", false);
  item.Set("bordeIzquierdo", lLeft);
  item.Set("colorFondo", "transparent");
  item.Set("redondeo", 0);
  SetShapeTail(item);
  SetStacking(item, z);
  return item;
}

// ---- cells

Value TTable::CellBackgroundRenderizable(const Hash& hCell, std::string_view cSection, long nLine, long nCell,
                                         long k, double nX, double nY, double nW, double nH, double nZBase,
                                         ContextoTabla& ctx) {
  const Value stored = hCell.Get("hBackground");
  // A cell without a hBackground hash uses the default header cell background. Returning nil for a
  // transparent colour makes the caller add no item.
  const Hash background = stored.IsHash() ? stored.AsHash() : DefaultHeaderCellBackground();
  const std::string color = LineBackgroundColor(background, ctx);
  if (color == "transparent") return Value();
  Hash item = BackgroundPrototype().Clone();
  item.ValueAt(kBId) = Value(CellBackgroundRenderId(cSection, k, nLine, nCell));
  item.ValueAt(kBX) = Mm(nX);
  item.ValueAt(kBY) = Mm(nY);
  item.ValueAt(kBAncho) = Mm(std::max(0.1, nW));
  item.ValueAt(kBAlto) = Mm(std::max(0.1, nH));
  item.ValueAt(kBColorFondo) = Value(color);
  item.ValueAt(kBEstilo) = Value(StringValue(background.Get("cFillStyle", "solid")));
  item.ValueAt(kBRelleno2) = Value(StringValue(background.Get("cFillColor2", "#ffffff")));
  item.ValueAt(kBRelleno3) = Value(StringValue(background.Get("cFillColor3", "#ffffff")));
  item.ValueAt(kBOpacidad) = Mm(Clamp01(NumValue(background.Get("nFillOpacity", 1)).value));
  // The +0.01 offset puts the background above the line item (base), below the content (+0.02),
  // and below separators and the border frame (+0.03).
  SetStackingAt(item, kBOrden, nZBase + 0.01);
  return Value(item);
}

Value TTable::CellContentRenderizable(const Hash& hCell, std::string_view cSection, long nLine, long nCell, long k,
                                      double nX, double nY, double nW, double nH, double nZBase,
                                      ContextoTabla& ctx, bool lCache) {
  const Value content = hCell.Get("hContent");
  const Value object = HGet(content, "hObject");
  const std::string kind = StringValue(HGet(content, "cType"));
  // Only cells whose hObject is a hash and whose type is one of the three object kinds produce
  // content; any other cell gives nil.
  if (!object.IsHash() || (kind != "TText" && kind != "TBarcode" && kind != "TImage")) return Value();

  // The object key, then "|" and the record: one buffer, two views.
  std::string& key = cKeyScratch_;
  // Both keys share one member buffer that is reused on every call, so the two views stay valid
  // only until the next call. For example "detail|2|0|TText|3" is the render key and
  // "detail|2|0|TText" the object key, so one object serves a cell for every record, while
  // rendered items are kept per record, or under "nil" when there is no record.
  key.assign(cSection);
  key += '|';
  key += std::to_string(nLine);
  key += '|';
  key += std::to_string(nCell);
  key += '|';
  key += kind;
  const std::size_t objectKeyLength = key.size();
  key += '|';
  key += k == kNoRecord ? std::string("nil") : std::to_string(k);
  const std::string_view renderKey(key);
  const std::string_view objectKey = renderKey.substr(0, objectKeyLength);
  const std::string id = CellContentRenderId(cSection, k, nLine, nCell, kind);
  const double z = nZBase + 0.02;

  // On a hit the entry is copied out before any Del, because deleting would invalidate the
  // pointer. With lCache false the entry is used once and removed. A stored false means the object
  // rendered nothing, so nil is returned without rendering again.
  if (const Value* cached = hCellRenderCache.Empty() ? nullptr : hCellRenderCache.Find(renderKey)) {
    const Value entry = *cached;
    if (!lCache) hCellRenderCache.Del(renderKey);
    if (!entry.IsHash()) return Value();
    // The clone leaves the cached hash unchanged; id, geometry and stacking are rewritten from the
    // current arguments.
    Hash copy = entry.AsHash().Clone();
    copy.Set("id", id);
    copy.Set("x", Mm(nX));
    copy.Set("y", Mm(nY));
    copy.Set("ancho", Mm(nW));
    copy.Set("alto", Mm(nH));
    SetStacking(copy, z);
    return Value(copy);
  }

  std::shared_ptr<TObjectBase> cellObject;
  // Objects are looked up by the key without the record; a slot that does not hold an object leads
  // to a new object that overwrites it.
  if (const Value* cachedObject = hCellObjectCache.Find(objectKey)) {
    // Only report objects are stored there.
    if (cachedObject->IsObject()) cellObject = std::static_pointer_cast<TObjectBase>(cachedObject->AsObject());
  }
  if (!cellObject) {
    if (kind == "TText") cellObject = TText::New(this);
    if (kind == "TBarcode") cellObject = TZRBarcode::New(this);
    if (kind == "TImage") cellObject = TZRImage::New(this);
    if (!cellObject) return Value();
    Hash entry;
    // The object is loaded from a copy of the cell's hObject plus cType and nLayerId, then
    // created, and only then cached.
    for (const auto& [key, value] : object.AsHash()) entry.Set(key, value);
    entry.Set("cType", kind);
    entry.Set("nLayerId", nLayerId);
    cellObject->Load(Value(entry));
    cellObject->Create();
    hCellObjectCache.Set(objectKey, Value(cellObject));
  }
  // The object is shared across calls, so its id, position, size and stacking are reset before
  // every render.
  cellObject->cId = Value(id);
  cellObject->nLeft = Mm(nX);
  cellObject->nTop = Mm(nY);
  cellObject->nWidth = Mm(nW);
  cellObject->nHeight = Mm(nH);
  cellObject->nZIndex = Z(z);
  cellObject->nLayerId = nLayerId;

  const auto t0 = std::chrono::steady_clock::now();
  Value item = cellObject->GenerarRenderizable(ctx.Objeto());
  // Time spent rendering cell objects builds up across calls under nCellContentMs.
  AddMs(hPerformanceDiagnostics, "nCellContentMs", ElapsedMs(t0));

  if (kind == "TText" && item.IsHash()) {
    Hash itemHash = item.AsHash();
    if (Value* texto = itemHash.Find("texto"); texto && texto->IsText()) {
      std::string& t = texto->AsText();
      // When the text is all spaces, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole string is erased.
      t.erase(t.find_last_not_of(' ') + 1);
    }
  }
  // Failures are stored as false so that a later lookup returns nil instead of rendering again.
  if (lCache) hCellRenderCache.Set(renderKey, item.IsHash() ? Value(item.AsHash().Clone()) : Value(false));
  return item;
}

void TTable::ClearCellObjectCache() {
  // Each cached object gets End before the cache is replaced by an empty hash; slots holding no
  // object are skipped.
  for (const auto& [key, value] : hCellObjectCache) {
    if (value.IsObject()) {
      if (auto o = std::dynamic_pointer_cast<TObjectBase>(value.AsObject())) o->End();
    }
  }
  hCellObjectCache = Hash();
}

// ---- lines

double TTable::RenderSectionLines(Array& aItems, std::string_view cSection, const LineList& entries, double nY,
                                  double nZBase, const Value& hBox, ContextoTabla& ctx, long k) {
  const auto t0 = std::chrono::steady_clock::now();
  // y moves down by each line's reserved top, its height and its reserved bottom, and the y after
  // the last line is returned. Starting at 20 with top 2, height 8 and bottom 1, the line is drawn
  // at 22 and the result is 31.
  double y = nY;
  for (const LineEntry& entry : entries) {
    const Hash& line = entry.line;
    const long L = entry.index;
    const Value reservedValue = line.Get("hReservedSpace");
    const Hash reserved = reservedValue.IsHash() ? reservedValue.AsHash() : DefaultLineReservedSpace();
    y += NumValue(reserved.Get("nTop")).value;
    // A line without nHeight is 8 high.
    const double h = NumValue(line.Get("nHeight", 8)).value;
    const double w = LineRenderWidth(line);
    const double x = LineRenderLeft(line, cSection, w);

    const Value backgroundValue = line.Get("hBackground");
    const Hash background = backgroundValue.IsHash() ? backgroundValue.AsHash() : DefaultHeaderLineBackground();
    const Value borderValue = line.Get("hBorder");
    const Hash border = borderValue.IsHash() ? borderValue.AsHash() : DefaultHeaderLineBorder();
    BorderSides sides{FlagOn(border, "lTop"), FlagOn(border, "lRight"), FlagOn(border, "lBottom"),
                      FlagOn(border, "lLeft")};
    bool vertical = FlagOn(border, "lVerticalSeparators");
    const bool fixed = LineUsesFixedVerticalSeparators(line, cSection);
    // Fixed lines draw neither left/right edges nor internal rules here; only their top and bottom
    // remain.
    if (fixed) {
      // The fixed column rules draw these edges.
      sides.left = sides.right = vertical = false;
    }
    const Value paddingValue = line.Get("hPadding");
    const Hash padding = paddingValue.IsHash() ? paddingValue.AsHash() : DefaultHeaderLinePadding();
    const double borderWidth = LineBorderWidth(border);

    std::string fill = LineBackgroundColor(background, ctx);
    double fillOpacity = 1;
    // Striping is used only for detail lines drawn for a record, with the stripe chosen from
    // GlobalRecordIndex.
    if (cSection == "detail" && k != kNoRecord) {
      const Hash zebra = AsHash(line.Get("hZebraPattern"));
      const long g = GlobalRecordIndex(ctx, k);
      fill = ZebraLineBackgroundColor(zebra, g, fill);
      fillOpacity = ZebraLineFillOpacity(zebra, g, fillOpacity);
    }
    const std::string borderColor = LineBorderColor(border, hBox, ctx);
    // Two touching lines draw one rule between them.
    if (sides.top && PreviousAdjacentBottomBorderExists(aItems, x, y, w)) sides.top = false;

    const std::string lineId = LineRenderId(cSection, k, L);
    Hash lineItem = LineaCabeceraRenderizable(lineId, x, y, w, h, borderWidth, borderColor, sides, fill,
                                              fillOpacity, LineBorderRadiusMm(h, border), nZBase);
    aItems.Add(Value(lineItem));

    // Cells fill the line inside its top and bottom padding, with a floor of 0.1, and start after
    // the left padding.
    const double padTop = NumValue(padding.Get("nTop")).value;
    const double cellTop = y + padTop;
    const double cellHeight = std::max(0.1, h - padTop - NumValue(padding.Get("nBottom")).value);
    double cellX = x + NumValue(padding.Get("nLeft")).value;
    const Array cells = AsArray(line.Get("aCells"));
    for (std::size_t i = 0; i < cells.Len(); ++i) {
      const Hash cell = AsHash(cells[i]);
      // A cell without nWidth is 1 wide.
      const double cellWidth = NumValue(cell.Get("nWidth", 1)).value;
      const long C = static_cast<long>(i);
      Value bg = CellBackgroundRenderizable(cell, cSection, L, C, k, cellX, cellTop, cellWidth, cellHeight, nZBase, ctx);
      if (!bg.IsNil()) aItems.Add(bg);
      Value content = CellContentRenderizable(cell, cSection, L, C, k, cellX, cellTop, cellWidth, cellHeight, nZBase,
                                              ctx, false);
      if (!content.IsNil()) aItems.Add(content);
      cellX += cellWidth;
      // An internal rule sits on the boundary between cells. With a boundary at 40 and border
      // width 0.3, x0 is 39.85 and TrazoRenderizable keeps the centre at 40.
      if (!fixed && i + 1 < cells.Len() && InternalSeparatorEnabled(cells, i, vertical)) {
        aItems.Add(Value(TrazoRenderizable(VerticalSeparatorRenderId(cSection, k, L, C + 1), cellX - borderWidth / 2,
                                           cellTop, borderWidth, cellHeight, nZBase + 0.03, borderColor)));
      }
    }

    if (sides.Any()) {
      // The borders show above the cells' backgrounds and contents.
      Hash frame = lineItem.Clone();
      frame.ValueAt(kLId) = Value(lineId + "_border");
      frame.ValueAt(kLColorFondo) = Value("transparent");
      frame.ValueAt(kLOpacidadRelleno) = Value(1);
      SetStackingAt(frame, kLOrden, nZBase + 0.03);
      aItems.Add(Value(frame));
    }
    y += h + NumValue(reserved.Get("nBottom")).value;
  }
  AddMs(hPerformanceDiagnostics, "nRenderLinesMs", ElapsedMs(t0));
  return y;
}

void TTable::RenderFixedSeparators(Array& aItems, const Hash& hSecs, double nYStart, double nYEnd, double nZBase,
                                   const Value& hBox, ContextoTabla& ctx) {
  // No rules are drawn when fixed separators are off or the span is 0.25 or less.
  if (!lFixedSeparators || nYEnd - nYStart <= 0.25) return;
  const Value model = FixedSeparatorDetailLine(hSecs);
  if (!model.IsHash()) return;
  const Hash& line = model.AsHash();
  const Hash border = NormalizeHeaderLineBorder(line.Get("hBorder"), true);
  const Hash padding = NormalizeHeaderLinePadding(line.Get("hPadding"));
  const double width = LineBorderWidth(border);
  const std::string color = LineBorderColor(border, hBox, ctx);
  const Array cells = AsArray(line.Get("aCells"));
  // An outer edge is drawn when the line flag is on (absent counts as on) or when the first cell's
  // left or last cell's right border is explicitly on. The model line always has more than one
  // cell, so cells.Len() - 1 is a valid index.
  const bool left = FlagOn(border, "lLeft") || FixedSeparatorCellSideEnabled(cells, 0, "lLeft");
  const bool right = FlagOn(border, "lRight") || FixedSeparatorCellSideEnabled(cells, cells.Len() - 1, "lRight");
  const double total = SumColumnWidth(cells);
  // The column block is placed like a detail line of the summed cell width, then shifted by the
  // left padding.
  const double firstX = LineRenderLeft(line, "detail", total) + NumValue(padding.Get("nLeft")).value;
  // Rules run past the span by the border width, or at least 0.2. For example, a span from 50 to
  // 150 with width 0.3 gives a height of 100.3.
  const double ruleHeight = std::max(0.1, nYEnd - nYStart + std::max(0.2, width));
  // With the same base, +0.015 falls between cell backgrounds (+0.01) and cell contents (+0.02).
  const double z = nZBase + 0.015;
  if (left || right) {
    aItems.Add(Value(FixedSeparatorEdgesRenderizable(firstX, nYStart, total, ruleHeight, width, color, left, right, z)));
  }
  double x = firstX;
  for (std::size_t i = 0; i < cells.Len(); ++i) {
    // x moves to the right edge of cell i before the test, so each rule sits on the boundary
    // between cells i and i+1; a cell without nWidth counts as 1.
    x += NumValue(HGet(cells[i], "nWidth", 1)).value;
    if (i + 1 < cells.Len() && FixedSeparatorInternalEnabled(cells, i, FlagOn(border, "lVerticalSeparators"))) {
      aItems.Add(Value(TrazoRenderizable(StringValue(cId) + "_fixed_sep_" + std::to_string(i), x - width / 2,
                                         nYStart, width, ruleHeight, z, color)));
    }
  }
}

}  // namespace zr
