// TrabajoAceptacion.h - the acceptance program's engine job, shared by the
// acceptance program and the tests that run the same job.
//
// The template is one table ("semantic_table", named "Datos") on 80 x 30 mm
// paper: a header line with a long Windows-1252 title and a detail line that
// prints LINEAS.TEXTO, each line 3 mm high, so a page holds a handful of
// records and a few dozen records make several pages. Every call builds fresh
// values that the caller owns.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/facade/TZREngine.h"
#include "engine/values/Value.h"

namespace zr {

// The table's header title as UTF-8: "Descripción artículo nº (€)".
std::string SEMANTICTITLE();

// The template hash, ready for JsonWrite and SetPlantillaContent.
Hash SEMANTICTEMPLATE();

// A facade with the job opened (input sent as Windows-1252) and one detail
// record {"TEXTO": text} of group "LINEAS" sent per text, not yet run.
std::shared_ptr<TZREngine> SEMANTICENGINE(std::span<const std::string> aTextos);

}  // namespace zr
