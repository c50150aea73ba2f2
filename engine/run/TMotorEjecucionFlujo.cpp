// TMotorEjecucionFlujo.cpp - text-flow reflow: the members of a text-flow
// group close up by the height that earlier members no longer need.
#include "engine/run/TMotorEjecucion.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Direction a later member moves back along, by rotation (0..359).
struct Direccion {
  // Sign of the move on x when a later member closes up.
  int dx;
  // Sign of the move on y when a later member closes up.
  int dy;
  bool lAncho;  // the flow runs along the width
};

// The rotation is truncated and brought into 0..359, so -90 counts as 270. Only 90, 180 and 270
// are special, and every other angle, 45 included, flows down the height like 0.
Direccion DireccionDe(double nRotacion) {
  double r = std::fmod(std::trunc(nRotacion), 360.0);
  if (r < 0) r += 360.0;
  if (r == 90.0) return {1, 0, true};
  if (r == 180.0) return {0, -1, false};
  if (r == 270.0) return {-1, 0, true};
  return {0, 1, false};
}

Number Mayor(Number a, Number b) { return Number::Max(a, b); }

}  // namespace

// Works on clones of the items. Each group's shift is the total height its earlier members gave
// up, and it is subtracted from a member's position before that member adds its own suppressed
// height. For example, a member with rotation 0, alto 30 and alturaSuprimidaFlujoTexto 10 becomes
// 20 high, and the next member of its group at y 50 moves to y 40.
Array TMotorEjecucion::RecolocarFlujoTexto(const Array& aItems) const {
  // Shift of every group seen so far; groups are few, a list will do.
  std::vector<std::pair<std::string, Number>> aDesplazamientos;
  auto desplazamiento = [&](const std::string& cGrupo) -> Number& {
    for (auto& [c, n] : aDesplazamientos)
      if (c == cGrupo) return n;
    // A group name seen for the first time starts with a shift of zero.
    aDesplazamientos.emplace_back(cGrupo, Number{});
    return aDesplazamientos.back().second;
  };

  Array aSalida;
  aSalida.Reserve(aItems.Len());
  for (const Value& xElemento : aItems) {
    Value xCopia = xElemento.Clone();
    const std::string cGrupo(Trim(ValueString(HGet(xCopia, "grupoFlujoTexto", Value("")))));
    // Items with no group, or only blanks as the group name, pass through unchanged.
    if (cGrupo.empty()) {
      aSalida.Add(std::move(xCopia));
      continue;
    }
    Hash hCopia = xCopia.AsHash();
    Number& nDesplazamiento = desplazamiento(cGrupo);
    const Direccion d = DireccionDe(ValueNumber(hCopia.Get("rotacion", Value(0))).value);

    if (Value* x = hCopia.Find("x"))
      *x = Value(Number::Subtract(ValueNumber(*x), Number::Multiply(Number{double(d.dx), 0}, nDesplazamiento)));
    if (Value* y = hCopia.Find("y"))
      *y = Value(Number::Subtract(ValueNumber(*y), Number::Multiply(Number{double(d.dy), 0}, nDesplazamiento)));

    const Number nCero{};
    const Number h = Mayor(nCero, ValueNumber(hCopia.Get("alto", Value(0))));
    const Number w = Mayor(nCero, ValueNumber(hCopia.Get("ancho", Value(0))));
    const Number nExtension = d.lAncho ? w : h;
    const Value* xLinea = hCopia.Find("alturaLineaFlujoTexto");
    // The line height defaults to the item's full extent along the flow.
    const Number nAltoLinea = xLinea != nullptr ? Mayor(nCero, ValueNumber(*xLinea)) : nExtension;

    const Value xConservar = hCopia.Get("conservarParrafosVacios", Value(true));
    // Only a logical false turns off keeping empty paragraphs. A missing or non-logical value
    // keeps them.
    const bool lConservar = !(xConservar.IsLogical() && !xConservar.AsLogical());
    if (!lConservar && Trim(ValueString(hCopia.Get("texto", Value("")))).empty()) {
      // A blank member is dropped from the output, and the rest of its group moves up by one line
      // height.
      nDesplazamiento = Number::Add(nDesplazamiento, nAltoLinea);
      continue;
    }

    // The suppressed height is capped at the extent, and the new size never falls below 0.1.
    const Number nSuprimida = Number::Min(
        nExtension, Mayor(nCero, ValueNumber(hCopia.Get("alturaSuprimidaFlujoTexto", Value(0)))));
    if (nSuprimida.value > 0) {
      const Number nMinimo{0.1, 1};
      if (d.lAncho) {
        hCopia.Set("ancho", Value(Mayor(nMinimo, Number::Subtract(w, nSuprimida))));
      } else {
        hCopia.Set("alto", Value(Mayor(nMinimo, Number::Subtract(h, nSuprimida))));
      }
      nDesplazamiento = Number::Add(nDesplazamiento, nSuprimida);
    }
    aSalida.Add(std::move(xCopia));
  }
  return aSalida;
}

}  // namespace zr
