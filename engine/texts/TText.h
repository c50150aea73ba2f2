// TText.h - a text in one style inside a box: the most frequent report
// object and the usual content of table cells.
//
// A text is a report object (TObjectBase) with 34 keys of its own after the
// common ones. Unlike the common keys, its own keys are converted on Load
// (found without regard to case; "cFormula", "cFontName" and
// "cVerticalAlign" are read as aliases, "cFormula" by its exact name), except
// `nFontSize`, which stays as loaded; Save writes them in member order with
// the colour, opacity and vertical alignment normalised, and brings the fit
// mode and `lTextWrap` into line (Save changes those two members).
//
// Each composition gives one 57-key "texto" item, or nil when the object is
// not visible. The content `cText` is a formula: its executable plan is
// compiled once per distinct content text and kept in `uTextFormulaPlan`; a
// constant plan is printed without any evaluation. In a table ("TTable"
// owner) a text without style formulas builds its style once into
// `hStaticRenderPrototype` and clones it for every row; such items list
// "formulaError" and "formulaErrorMessage" last instead of ninth and tenth.
// A text whose content calls a page-count function (PAGES, TOTALPAGES,
// LASTPAGE and their BY forms) also keeps, last and only when the run's
// context gives it, what its composition saw under
// TContextoEjecucion::kClaveEstadoComposicion, so that the page-number
// refresh evaluates it again with only the page state new. It keeps only
// what its content can read (LecturasFormula, worked out once per distinct
// content text), and nothing when that is the page state and constants.
// The object owns its caches, never hands them out, and Load and End clear
// them. It measures nothing: line breaking belongs to the pagination.
//
// Process-wide state: the key tables, the text with the initial values that
// Init copies from and the three empty item hashes that compositions clone
// are built once (the latter two on first use, thread-safe), read-only and
// shared by every text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formulas/LecturasFormula.h"
#include "engine/objects/TObjectBase.h"

namespace zr {

class TText : public TObjectBase {
 public:
  static std::shared_ptr<TText> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TText"; }

  // ---- data members, in the order of the object entry's own keys
  Value cText = Value("\"Texto\"");
  Value cFontFamily = Value("Arial");
  Value nFontSize = Value(12);
  Value cFontSizeFormula = Value("");
  Value nFontOutPrecision = Value(0);
  Value nFontPitchAndFamily = Value(0);
  Value lFontBold = Value(false);
  Value cFontBoldFormula = Value("");
  Value lFontItalic = Value(false);
  Value cFontItalicFormula = Value("");
  Value lFontUnderline = Value(false);
  Value cFontUnderlineFormula = Value("");
  Value lFontStrikeout = Value(false);
  Value cFontStrikeoutFormula = Value("");
  Value cTextFitMode = Value("wrap");
  Value lTextWrap = Value(true);
  Value lForceWrap = Value(false);
  Value lAllowPageBreak = Value(false);
  Value nLineSpacing = Value(0);
  Value nParagraphSpacing = Value(0);
  Value lKeepEmptyParagraphs = Value(true);
  Value lTextAdjusted = Value(false);
  Value lTrimSpaces = Value(false);
  Value cTextFlowGroup = Value("");
  Value nTextFlowOrder = Value(0);
  Value nTextFlowLineHeight = Value(0);
  Value cTextColor = Value("#000000");
  Value cTextColorFormula = Value("");
  Value nTextOpacity = Value(1);
  Value cTextAlign = Value("left");
  Value nTextDecimalPosition = Value(-10);
  Value cTextVerticalAlign = Value("top");
  Value cZr12SourceType = Value("");
  Value cZr12SourceJson = Value("");
  // Caches, never persisted.
  Value uTextFormulaPlan;                    // plan of cText, false when none
  Value cTextFormulaPlanSource = Value("");  // the cText the plan was made for
  Value hStaticRenderPrototype;              // nil or the 55-key prototype

  // ---- operations
  // Stores the owner, resets members 1 to 37, names the object "Texto" of
  // type "TText" and switches the four borders off.
  TText& Init(Object* oOwner) override;
  TText* Create() override;
  // Clears the owner and the three caches.
  void End() override;
  Hash Save() override;
  TText& Load(const Value& hEntry) override;
  Value GenerarRenderizable(Object* oContext) override;

  // The names of the 34 own keys, in order.
  static std::span<const std::string_view> ClavesPropias();

 protected:
  Value* Miembro(std::string_view cNombre) override;

  // A piece of "texto" as a composition prints it: the bytes [nDesde,
  // nDesde + nBytes) of the evaluated text, or (lSalto) the LF that joins two
  // kept lines, which stands for the line break beginning at nDesde.
  struct TramoTexto {
    std::size_t nDesde = 0;
    std::size_t nBytes = 0;
    bool lSalto = false;
  };
  // The pieces "texto" is made of, in order, from the evaluated text: trimmed
  // when `lTrimSpaces` is set, without its blank lines when
  // `lKeepEmptyParagraphs` is not. Positions only grow from piece to piece,
  // so a formatted text can hand every printed byte to the run it came from.
  std::vector<TramoTexto> TramosTextoImpreso(std::string_view cTexto) const;

 private:
  friend class TTextTestPeer;

  static std::string NormalizarTextColor(const Value& xValor);
  static std::string NormalizarTextVerticalAlign(const Value& xValor);
  static std::string NormalizarTextFitMode(const Value& xValor, const Value& lWrap);
  static Number NormalizarOpacity(const Value& xValor);
  std::string NormalizarParrafosVacios(const std::string& cTexto) const;
  static long ContarParrafosVacios(const std::string& cTexto);
  static bool HashHasKey(const Value& hHash, std::string_view cKey);
  static Value HashGet(const Value& hHash, std::string_view cKey, const Value& uDefault = Value());
  static bool EsHex6(std::string_view cTexto);
  static bool EsHex3(std::string_view cTexto);
  static bool EsHex8Transparente(std::string_view cTexto);
  static bool EsRgbaTransparente(std::string_view cTexto);
  bool CanUseStaticRenderPrototype() const;
  Hash BuildStaticRenderPrototype() const;
  void ApplyDynamicRenderValues(Hash& hItem, std::string cTexto, long nEmptyParagraphs) const;

  // Style values of one composition, in the order they are computed.
  struct EstiloTexto {
    std::string cColor, cFondo, cBorde, cSombra;
    Value lNegrita, lCursiva, lSubrayado, lTachado, nTamano;
  };
  // Writes every key of the item but the per-composition ones; lPrototipo
  // selects the prototype's layout (no error keys) over the full one.
  void EscribirEstilo(Hash& hItem, bool lPrototipo, const EstiloTexto& e) const;
  void EscribirDinamicos(Hash& hItem, bool lPrototipo, std::string cTexto, long n) const;

  // Whether a style formula is blank after trimming its text form.
  static bool EnBlanco(const Value& cFormula);
  // The key HashHasKey would find, or nullptr.
  static const Value* BuscarClave(const Hash& hHash, std::string_view cKey);
  // The suppressed height of nEmptyParagraphs blank lines.
  Value AlturaSuprimida(long nEmptyParagraphs) const;
  // The text of the content formula, with its error flag and reason.
  void EvaluarContenido(const ContextoObjeto& oContexto, std::string& cTexto, Value& lError,
                        Value& cError);

  // What cText can read, when it calls a function that needs the page count
  // (empty otherwise), worked out with the plan (same life as
  // `uTextFormulaPlan`): such an item keeps what its composition saw of
  // that, when the run asks, so that it can be evaluated again once the
  // count is known.
  std::optional<LecturasFormula> oLecturasTotalPaginas;
  // Adds that state to the item when the formula needs it and the context
  // gives one.
  void GuardarEstadoComposicion(const ContextoObjeto& oContexto, Hash& hItem) const;
};

}  // namespace zr
