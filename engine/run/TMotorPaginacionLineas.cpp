// TMotorPaginacionLineas.cpp - the estimates of the pagination engine:
// visual lines, characters per line, greedy wrapping, cutting lines into
// page groups, and re-slicing formatted-text runs to a fragment.
#include "engine/run/TMotorPaginacion.h"

#include <algorithm>
#include <cmath>

#include "engine/run/ValoresMotor.h"
#include "engine/values/Encoding.h"

namespace zr {

namespace {

// Negative values and NaN both come out as 0, because std::max returns its first argument when the
// comparison fails; a bad padding therefore never widens or heightens a box.
double Positive(double v) { return std::max(0.0, v); }

// CR LF and then every remaining CR as LF, appended to `out`. `lCR` carries
// a CR at the end of one piece to the next, so that pieces read as one text.
void AppendNormalized(std::string& out, std::string_view s, bool& lCR) {
  for (char c : s) {
    if (c == '\r') {
      out.push_back('\n');
      lCR = true;
      continue;
    }
    // An LF straight after a CR is dropped, even when that CR ended the previous piece. For
    // example, the pieces "a\r" and "\nb" give "a\nb".
    if (c == '\n' && lCR) {
      lCR = false;
      continue;
    }
    out.push_back(c);
    // Any other byte ends the CR state, so "\r\r\n" gives two LFs: each CR becomes one LF and the
    // final LF is swallowed.
    lCR = false;
  }
}

bool IsBreakBlank(char c) { return c == ' ' || c == '\t'; }

// The height of one line in mm: the size plus the spacing, in points.
double AltoLinea(double nTamano, double nEspaciado) {
  // Example: size 10 with spacing 2 gives 12 × 0.35278 = 4.233 mm. The 0.1 mm floor keeps a
  // negative spacing from giving a zero or negative line.
  return std::max(TMotorPaginacion::kAltoLineaMinimo,
                  (nTamano * 1.0 + nEspaciado) * TMotorPaginacion::kMmPorPunto);
}

// The vertical measures of one item, read once so that FragmentarLineas and LineasPorPagina use
// the same numbers.
struct MedidasLinea {
  double nTamano;
  double nInterlineado;
  double nEspaciadoParrafo;
  double nAltoUtil;
};

MedidasLinea Medidas(const Hash& hItem) {
  const Value h(hItem);
  MedidasLinea m{};
  // Example: alto 50 with paddings 5 and 5 gives 40 mm. Each padding is clamped first and then the
  // result, so the usable height is never negative.
  m.nAltoUtil = Positive(motor::NumberAt(h, "alto") - Positive(motor::NumberAt(h, "paddingSuperior")) -
                         Positive(motor::NumberAt(h, "paddingInferior")));
  // The size defaults to 10 when the key is missing and never goes below 0.1, so every later
  // division by it stays finite.
  m.nTamano = std::max(TMotorPaginacion::kTamanoMinimo,
                       motor::NumberAt(h, "tamano", TMotorPaginacion::kTamanoDefecto));
  m.nInterlineado = motor::NumberAt(h, "interlineado");
  // Without its own key, paragraph spacing takes the line spacing, and a paragraph's last line is
  // as high as any other.
  m.nEspaciadoParrafo = motor::NumberAt(h, "espaciadoParrafo", m.nInterlineado);
  return m;
}

}  // namespace

// Every LF starts a new part, so there is always one part more than there are LFs: "" gives one
// empty part and "a\n" gives "a" and "". The parts view cTexto and must not outlive it.
std::vector<std::string_view> TMotorPaginacion::SepararLineas(std::string_view cTexto) {
  std::vector<std::string_view> aPartes;
  std::size_t nDesde = 0;
  while (true) {
    const std::size_t nLF = cTexto.find('\n', nDesde);
    if (nLF == std::string_view::npos) {
      aPartes.push_back(cTexto.substr(nDesde));
      return aPartes;
    }
    aPartes.push_back(cTexto.substr(nDesde, nLF - nDesde));
    nDesde = nLF + 1;
  }
}

// An empty group gives an empty string. The result is a new string holding the lines joined by LF,
// not a view.
std::string TMotorPaginacion::UnirLineas(const std::vector<LineaVisual>& aLineas, GrupoLineas grupo) {
  std::size_t nBytes = 0;
  for (std::size_t i = grupo.first; i < grupo.second; ++i) nBytes += aLineas[i].texto.size() + 1;
  std::string c;
  c.reserve(nBytes);
  for (std::size_t i = grupo.first; i < grupo.second; ++i) {
    if (i > grupo.first) c.push_back('\n');
    c.append(aLineas[i].texto);
  }
  return c;
}

std::int64_t TMotorPaginacion::CaracteresPorLinea(const Hash& hItem) const {
  const Value h(hItem);
  const double nAnchoUtil = Positive(motor::NumberAt(h, "ancho") -
                                     Positive(motor::NumberAt(h, "paddingIzquierdo")) -
                                     Positive(motor::NumberAt(h, "paddingDerecho")));
  // A box with no usable width, NaN included, gives kSinAjuste, which makes PartirParrafo keep
  // each paragraph whole.
  if (!(nAnchoUtil > 0)) return kSinAjuste;
  const double nTamano = std::max(kTamanoMinimo, motor::NumberAt(h, "tamano", kTamanoDefecto));
  const double nAnchoCaracter = nTamano * kMmPorPunto * kAnchoCaracter;
  // Example: width 80 and size 10 give 80 / 1.8344 = 43.6, which truncates to 43 characters.
  const double n = std::trunc(nAnchoUtil / nAnchoCaracter);
  // Quotients at or above kSinAjuste, infinity included, are capped there before the cast.
  if (!(n < static_cast<double>(kSinAjuste))) return kSinAjuste;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(n));
}

std::vector<std::string_view> TMotorPaginacion::PartirParrafo(std::string_view cParrafo,
                                                              std::int64_t nMaxCaracteres) {
  std::vector<std::string_view> aLineas;
  // An empty paragraph still yields one empty line, so blank lines count towards the height.
  if (cParrafo.empty()) {
    aLineas.push_back(cParrafo);
    return aLineas;
  }
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(1, nMaxCaracteres));
  std::size_t nPos = 0;
  while (true) {
    // Walk the next n characters, remembering where the last blank ends.
    std::size_t i = nPos;
    std::size_t nCuenta = 0;
    std::size_t nTrasBlanco = std::string_view::npos;
    // Counts characters, not bytes: each step advances by one UTF-8 character.
    while (i < cParrafo.size() && nCuenta < n) {
      // Records the position after the blank, so the blank ends its line rather than starting the
      // next. Because this is always past nPos, every pass makes progress.
      if (IsBreakBlank(cParrafo[i])) nTrasBlanco = i + 1;
      i += Utf8CharBytes(cParrafo, i);
      ++nCuenta;
    }
    // The rest of the paragraph fits within n characters, so it becomes the last line.
    if (i >= cParrafo.size()) {
      aLineas.push_back(cParrafo.substr(nPos));
      return aLineas;
    }
    // Example: "hola mundo" with n = 6 walks to i = 6 with the blank ending at 5. That gives the
    // line "hola ", and "mundo" then fits. With no blank, the cut lands hard after n characters.
    const std::size_t nFin = nTrasBlanco != std::string_view::npos ? nTrasBlanco : i;
    aLineas.push_back(cParrafo.substr(nPos, nFin - nPos));
    nPos = nFin;
  }
}

std::vector<TMotorPaginacion::LineaVisual> TMotorPaginacion::LineasVisuales(
    const Hash& hItem, std::string& cNormalizado) const {
  const Value* xTexto = hItem.Find("texto");
  cNormalizado.clear();
  bool lCR = false;
  // A missing or non-text "texto" leaves the normalised text empty, which still gives one empty
  // line.
  if (xTexto != nullptr && xTexto->IsText()) AppendNormalized(cNormalizado, xTexto->AsText(), lCR);

  const Value* xAjuste = hItem.Find("ajusteLinea");
  // Wrapping is on unless "ajusteLinea" is exactly the logical false.
  const bool lAjuste = !(xAjuste != nullptr && xAjuste->IsLogical() && !xAjuste->AsLogical());
  const std::int64_t n = lAjuste ? CaracteresPorLinea(hItem) : 0;

  std::vector<LineaVisual> aLineas;
  for (std::string_view cParrafo : SepararLineas(cNormalizado)) {
    if (!lAjuste) {
      // Without wrapping, each paragraph is one line that ends a paragraph.
      aLineas.push_back({cParrafo, true});
      continue;
    }
    const std::vector<std::string_view> aPartes = PartirParrafo(cParrafo, n);
    for (std::size_t i = 0; i < aPartes.size(); ++i)
      aLineas.push_back({aPartes[i], i + 1 == aPartes.size()});
  }
  return aLineas;
}

std::vector<TMotorPaginacion::GrupoLineas> TMotorPaginacion::FragmentarLineas(
    const Hash& hItem, const std::vector<LineaVisual>& aLineas) const {
  const MedidasLinea m = Medidas(hItem);
  std::vector<GrupoLineas> aGrupos;
  // With no usable height or no lines, everything stays in one group.
  if (!(m.nAltoUtil > 0) || aLineas.empty()) {
    aGrupos.emplace_back(0, aLineas.size());
    return aGrupos;
  }
  const double nLinea = AltoLinea(m.nTamano, m.nInterlineado);
  const double nFinParrafo = AltoLinea(m.nTamano, m.nEspaciadoParrafo);
  std::size_t nInicio = 0;
  double nAltoGrupo = 0.0;
  for (std::size_t i = 0; i < aLineas.size(); ++i) {
    const double h = aLineas[i].finParrafo ? nFinParrafo : nLinea;
    // The i > nInicio test puts at least one line in each group, even a line taller than the box.
    // The tolerance keeps an exact fit from being cut by rounding. Example: 40 mm with 4.233 mm
    // lines holds 9 lines (38.1 mm); the 10th would reach 42.3 mm.
    if (i > nInicio && nAltoGrupo + h > m.nAltoUtil + kTolerancia) {
      aGrupos.emplace_back(nInicio, i);
      nInicio = i;
      nAltoGrupo = 0.0;
    }
    nAltoGrupo += h;
  }
  // The last group is always added, so there is at least one group.
  aGrupos.emplace_back(nInicio, aLineas.size());
  return aGrupos;
}

std::int64_t TMotorPaginacion::LineasPorPagina(const Hash& hItem) const {
  const MedidasLinea m = Medidas(hItem);
  if (!(m.nAltoUtil > 0)) return 0;
  const double n = std::trunc(m.nAltoUtil / AltoLinea(m.nTamano, m.nInterlineado));
  // Example: 40 / 4.233 = 9.45, giving 9. The 9.2e18 cap keeps the cast in range, and the result
  // is never below 1.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(n, 9.2e18)));
}

TMotorPaginacion::RunsFuente TMotorPaginacion::PrepararRuns(const Value& aRuns) {
  RunsFuente oRuns;
  const Array* a = aRuns.ArrayIf();
  // A value that is not an array gives no runs at all.
  if (a == nullptr) return oRuns;
  oRuns.aRuns.reserve(a->Len());
  oRuns.aFin.reserve(a->Len());
  std::string cUnido;
  bool lCR = false;
  for (const Value& x : *a) {
    // A run without a text cText is still kept. Its end equals the previous one, so it holds no
    // position.
    const Value* cText = x.IsHash() ? x.AsHash().Find("cText") : nullptr;
    // lCR is carried across runs, so a CR ending one run and an LF opening the next count as one
    // break, as in the item's text.
    if (cText != nullptr && cText->IsText()) AppendNormalized(cUnido, cText->AsText(), lCR);
    oRuns.aRuns.push_back(x);
    oRuns.aFin.push_back(cUnido.size());
  }
  return oRuns;
}

Array TMotorPaginacion::FragmentRichTextRuns(const RunsFuente& oRuns, std::string_view cNormalizado,
                                             const std::vector<LineaVisual>& aLineas, GrupoLineas grupo) {
  const std::size_t nRuns = oRuns.aRuns.size();
  // The 1-based run holding a position; past the end of every run, the last
  // run; 0 (an empty hash) when there are none.
  const auto runDe = [&](std::size_t p) -> std::size_t {
    if (nRuns == 0) return 0;
    // Finds the first run ending after p. Example: ends {3,3,7} map p = 2 to run 1 and p = 3 to
    // run 3 (the empty run 2 is skipped). p = 9 falls past every end and is clamped to run 3.
    const auto it = std::upper_bound(oRuns.aFin.begin(), oRuns.aFin.end(), p);
    return std::min<std::size_t>(static_cast<std::size_t>(it - oRuns.aFin.begin()), nRuns - 1) + 1;
  };

  Array aSalida;
  std::size_t nOrigen = 0;  // run (1-based) of the output run being built
  std::string cTramo;
  const auto cerrarTramo = [&] {
    if (cTramo.empty()) return;
    // Run 0, meaning there are no runs, yields a bare {cText} hash.
    const Value& hRun = nOrigen == 0 ? Value() : oRuns.aRuns[nOrigen - 1];
    // The source run is cloned so its style keys stay; only cText is replaced.
    Hash hOut = hRun.IsHash() ? hRun.AsHash().Clone() : Hash();
    hOut.Set("cText", Value(std::move(cTramo)));
    aSalida.Add(Value(std::move(hOut)));
    cTramo.clear();
  };
  // Characters from the same source run merge into one output run, and a change of run closes the
  // current one. Because the position passed is that of a character's first byte, a character is
  // never split.
  const auto agregar = [&](std::size_t nPosicion, std::string_view cBytes) {
    const std::size_t nRun = runDe(nPosicion);
    if (nRun != nOrigen) {
      cerrarTramo();
      nOrigen = nRun;
    }
    cTramo.append(cBytes);
  };

  for (std::size_t i = grupo.first; i < grupo.second; ++i) {
    const std::string_view cLinea = aLineas[i].texto;
    // The offset comes from the view's pointer, so the lines must view cNormalizado itself.
    const auto nDesde = static_cast<std::size_t>(cLinea.data() - cNormalizado.data());
    if (i > grupo.first) {
      // The LF that ends the line before: the break it stands for, or the
      // wrap, which sits where this line begins.
      const std::string_view cAnterior = aLineas[i - 1].texto;
      // The end of the previous line is the LF's own position for a real break. For a wrap, it is
      // where this line begins, so the LF takes the run of this line's first byte.
      agregar(static_cast<std::size_t>(cAnterior.data() - cNormalizado.data()) + cAnterior.size(), "\n");
    }
    for (std::size_t j = 0; j < cLinea.size(); j += Utf8CharBytes(cLinea, j)) {
      agregar(nDesde + j, cLinea.substr(j, Utf8CharBytes(cLinea, j)));
    }
  }
  // Flushes the last run that was being built.
  cerrarTramo();
  return aSalida;
}

}  // namespace zr
