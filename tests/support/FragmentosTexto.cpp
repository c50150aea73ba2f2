/*
 * Builds the expected source of a fragmented formatted text and checks fragments against it.
 * FuenteDeRuns turns CR LF and CR into LF and records, for each byte, the index of the run it came
 * from. ComprobarFragmentos then walks the fragments in order with one source cursor. It returns
 * an empty string when all bytes, breaks and styles match, or a message naming the first mismatch.
 */
#include "tests/support/FragmentosTexto.h"

#include "engine/values/Encoding.h"

namespace zr::test {

TextoFuente FuenteDeRuns(const std::string& cTexto, const std::vector<std::string>& aRuns) {
  TextoFuente o;
  std::size_t nRun = 0;
  std::size_t nFinRun = aRuns.empty() ? 0 : aRuns[0].size();
  for (std::size_t i = 0; i < cTexto.size(); ++i) {
    while (nRun + 1 < aRuns.size() && i >= nFinRun) nFinRun += aRuns[++nRun].size();
    // The LF of a CR LF is skipped, so the pair keeps the CR's run.
    if (cTexto[i] == '\n' && i > 0 && cTexto[i - 1] == '\r') continue;
    o.cTexto.push_back(cTexto[i] == '\r' ? '\n' : cTexto[i]);
    o.aEstilo.push_back(static_cast<int>(nRun));
  }
  for (std::size_t i = 0; i < o.cTexto.size();) {
    const std::size_t n = Utf8CharBytes(o.cTexto, i);
    // Continuation bytes take the style of their character's first byte.
    for (std::size_t j = 1; j < n && i + j < o.cTexto.size(); ++j) o.aEstilo[i + j] = o.aEstilo[i];
    i += n;
  }
  return o;
}

std::string ComprobarFragmentos(const TextoFuente& oFuente, const std::vector<Hash>& aFragmentos,
                                const std::string& cClaveEstilo) {
  const std::string& cFuente = oFuente.cTexto;
  const bool lValida = Utf8Valid(cFuente);
  std::size_t p = 0;  // where the next fragment byte comes from
  bool lFinParrafo = false;
  for (std::size_t k = 0; k < aFragmentos.size(); ++k) {
    const Hash& hFrag = aFragmentos[k];
    const std::string cK = "fragment " + std::to_string(k + 1) + ": ";
    const Value xTexto = hFrag.Get("texto");
    if (!xTexto.IsText()) return cK + "no text";
    const std::string& cFrag = xTexto.AsText();
    // A paragraph end closes the previous fragment without its break, so that source LF is
    // consumed here.
    if (k > 0 && lFinParrafo) {
      if (p >= cFuente.size() || cFuente[p] != '\n') return cK + "no break before it at byte " + std::to_string(p);
      ++p;
    }
    std::vector<int> aVistos;
    if (!cClaveEstilo.empty()) {
      std::string cSpelled;
      for (const Value& r : hFrag.Get("runs").AsArray()) {
        const std::string& c = r.AsHash().Get("cText").AsText();
        if (c.empty()) return cK + "an empty run";
        if (lValida && !Utf8Valid(c)) return cK + "a run holds part of a character: [" + c + "]";
        cSpelled += c;
        aVistos.insert(aVistos.end(), c.size(), static_cast<int>(r.AsHash().Get(cClaveEstilo).Num()));
      }
      if (cSpelled != cFrag) return cK + "runs spell [" + cSpelled + "], the text is [" + cFrag + "]";
    }
    for (std::size_t i = 0; i < cFrag.size(); ++i) {
      if (p >= cFuente.size()) return cK + "more bytes than the source";
      // An LF absent from the source was inserted by wrapping. It uses no source byte and is
      // checked against the style of the byte after it.
      const bool lSaltoInsertado = cFrag[i] == '\n' && cFuente[p] != '\n';
      if (!lSaltoInsertado && cFrag[i] != cFuente[p]) return cK + "byte " + std::to_string(p) + " differs";
      if (!aVistos.empty() && aVistos[i] != oFuente.aEstilo[p]) {
        return cK + "byte " + std::to_string(p) + " has style " + std::to_string(aVistos[i]) + ", not " +
               std::to_string(oFuente.aEstilo[p]);
      }
      if (!lSaltoInsertado) ++p;
    }
    const Value xFinales = hFrag.Get("finalesParrafo");
    const Array aFinales = xFinales.IsArray() ? xFinales.AsArray() : Array();
    lFinParrafo = !aFinales.Empty() && aFinales[aFinales.Len() - 1].IsLogical() &&
                  aFinales[aFinales.Len() - 1].AsLogical();
  }
  // Every source byte must be covered by some fragment.
  if (p != cFuente.size()) return "bytes from " + std::to_string(p) + " on are missing";
  return "";
}

}  // namespace zr::test
