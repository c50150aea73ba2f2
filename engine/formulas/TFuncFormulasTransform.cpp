// TFuncFormulasTransform.cpp - Transform: a number or a date formatted after
// a picture such as "@E 999,999.99" or "99/99/9999".
//
// The picture is not applied character by character: it decides only the
// decimals (counted after its last "." or ","), the separators ("@E" swaps
// them; thousands are grouped only when the mask holds both) and the minimum
// width. Literal characters are not copied and a wider number is not cut.
// The plan derived from a picture is built once and kept in
// hTransformPlanCache under the trimmed picture text.
#include <algorithm>
#include <string>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The fields of a cached plan, read once per call.
struct PlanView {
  std::size_t maskSize = 0;
  int decimals = 0;
  char decimal = '.';
  char thousands = 0;  // 0: no grouping
  bool dateMask = false;
};

// False when there is no plan or it lacks a field (the cache is a public
// member, so a caller may have put anything there); the plan is then rebuilt.
bool ReadPlan(const Value* entry, PlanView& out) {
  if (entry == nullptr || !entry->IsHash()) return false;
  const Hash& plan = entry->AsHash();
  const Value* mask = plan.Find("cMask");
  const Value* decimals = plan.Find("nDecimals");
  const Value* decimal = plan.Find("cDecimal");
  const Value* thousands = plan.Find("cThousands");
  const Value* dateMask = plan.Find("lDateMask");
  if (mask == nullptr || !mask->IsText() || decimals == nullptr || !decimals->IsNumber() ||
      decimal == nullptr || !decimal->IsText() || decimal->AsText().size() != 1 ||
      thousands == nullptr || !thousands->IsText() || thousands->AsText().size() > 1 ||
      dateMask == nullptr || !dateMask->IsLogical())
    return false;
  double d = decimals->Num();
  if (!(d >= 0)) return false;
  out.maskSize = mask->AsText().size();
  out.decimals = static_cast<int>(std::min(d, 9999.0));  // the widest fixed form
  out.decimal = decimal->AsText()[0];
  out.thousands = thousands->AsText().empty() ? 0 : thousands->AsText()[0];
  out.dateMask = dateMask->AsLogical();
  return true;
}

}  // namespace

bool TFuncFormulas::EsMascaraFecha(std::string_view pic) {
  return pic == "99/99/99" || pic == "99/99/9999";
}

std::string TFuncFormulas::FormatearFechaConMascara(zr::Date d, std::string_view mask) {
  return mask == "99/99/9999" ? FormatearFechaVisibleLarga(d) : FormatearFechaVisible(d);
}

std::string TFuncFormulas::NumeroATexto(double n, int decimals) {
  return std::string(Trim(NumberWidth(n, 30, decimals)));
}

int TFuncFormulas::ContarDecimalesMascara(std::string_view mask) {
  std::size_t point = mask.find_last_of(".,");
  if (point == std::string_view::npos) return 0;
  int count = 0;
  for (char c : mask.substr(point + 1))
    if (c == '0' || c == '#' || c == '9') ++count;
  return count;
}

bool TFuncFormulas::MascaraUsaMiles(std::string_view mask) {
  return mask.find('.') != std::string_view::npos && mask.find(',') != std::string_view::npos;
}

Hash TFuncFormulas::ExtraerPlantillaNumericaTransform(const std::string& pic) {
  std::string upper = zr::Upper(pic);
  const bool european = upper.find("@E") != std::string::npos;
  std::string mask = upper.compare(0, 2, "@E") == 0 ? std::string(Trim(std::string_view(pic).substr(2)))
                                                     : pic;
  Hash plan;
  plan.Set("cMask", mask);
  plan.Set("nDecimals", Value(ContarDecimalesMascara(mask)));
  plan.Set("cDecimal", european ? "," : ".");
  plan.Set("cThousands", MascaraUsaMiles(mask) ? (european ? "." : ",") : "");
  plan.Set("lDateMask", EsMascaraFecha(pic));
  return plan;
}

std::string TFuncFormulas::AjustarAnchoMascaraNumerica(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string TFuncFormulas::AplicarSeparadorMiles(std::string_view text, char decimal, char thousands) {
  std::string_view sign;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    sign = text.substr(0, 1);
    text.remove_prefix(1);
  }
  std::size_t split = text.find(decimal);
  std::string_view integer = text.substr(0, split);
  std::string_view fraction = split == std::string_view::npos ? std::string_view() : text.substr(split);
  std::string out(sign);
  out.reserve(sign.size() + integer.size() + integer.size() / 3 + fraction.size());
  const std::size_t len = integer.size();
  for (std::size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out.push_back(thousands);
    out.push_back(integer[i]);
  }
  out += fraction;
  return out;
}

Value TFuncFormulas::Transform(const Value& value, const Value& picture) {
  if (value.IsNil() || picture.IsNil()) return ErrorFuncion("Transform");
  std::string picBuffer;
  std::string_view pic = Trim(VistaTexto(picture, picBuffer));
  if (pic.empty()) return ValorAString(value);

  PlanView plan;
  if (!ReadPlan(hTransformPlanCache.Find(pic), plan)) {
    // Pictures come from templates and data: the cache starts over when full.
    if (hTransformPlanCache.Len() >= kMaxPlanesTransform) hTransformPlanCache = Hash();
    hTransformPlanCache.Set(pic, ExtraerPlantillaNumericaTransform(std::string(pic)));
    ReadPlan(hTransformPlanCache.Find(pic), plan);
  }

  if (plan.dateMask) {
    zr::Date d = FechaDesdeValor(value);
    if (!d.IsEmpty()) return FormatearFechaConMascara(d, pic);
  }
  if (!EsNumerico(value)) return ValorAString(value);

  // A number is formatted by its value, not by the digits its text form shows.
  const double n = value.IsNumber() ? value.Num() : NumeroDe(value);
  std::string text =
      plan.decimals > 0 ? NumeroATexto(n, plan.decimals) : std::string(Trim(NumberWidth(n, 12, 0)));
  if (plan.decimal != '.') std::replace(text.begin(), text.end(), '.', plan.decimal);
  if (plan.thousands != 0) text = AplicarSeparadorMiles(text, plan.decimal, plan.thousands);
  return AjustarAnchoMascaraNumerica(std::move(text), plan.maskSize);
}

}  // namespace zr
