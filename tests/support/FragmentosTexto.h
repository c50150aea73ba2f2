// FragmentosTexto.h - checks the fragments a cut text was given against the
// text they were cut from, byte by byte, for the pagination and facade tests.
#pragma once

#include <string>
#include <vector>

#include "engine/values/Value.h"

namespace zr::test {

// A text as its fragments must give it back: its bytes with CR LF and CR
// read as LF, and for each byte the style (a run number) it must keep; a
// multi-byte character keeps that of its first byte.
struct TextoFuente {
  std::string cTexto;
  std::vector<int> aEstilo;
};

// The source of a text styled by runs (run i holds aRuns[i], styled i);
// bytes past the last run take its style.
TextoFuente FuenteDeRuns(const std::string& cTexto, const std::vector<std::string>& aRuns);

// "" when the fragments, in page order, give back the source: each one's
// runs spell its "texto" in valid UTF-8 (when the source is valid), each
// byte with its source byte's style, read by the style key cClaveEstilo of
// the run (a number); the line break between two fragments is not printed,
// and a line break the wrapping inserted takes the style of the byte after
// it. Without cClaveEstilo only the texts are checked. Otherwise a
// description of the first difference.
std::string ComprobarFragmentos(const TextoFuente& oFuente, const std::vector<Hash>& aFragmentos,
                                const std::string& cClaveEstilo);

}  // namespace zr::test
