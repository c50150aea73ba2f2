// TObjectBase.h - the base of every report object: the attributes all of them
// share, their object-entry keys, runtime visibility and the colour rule.
//
// Every member is a public Value holding what the template gave, unconverted
// ("nLeft": "12" stays the text "12" and saves back as it); readers convert
// through the coercions below (ValorAString, ValorALogico, ValorANumero,
// ValorAEntero), which are this class's own and differ from the context's:
// a number keeps its display decimals in its text form (3.00 stays "3.00").
//
// Ownership: `oParent` is a non-owning reference to the owner (the template
// document, or the table of a cell object); the owner ends its objects, and
// End clears the reference. An owner held by shared references is watched:
// an object that outlives it (kept by a host after the document went) reads
// its owner as nil, never as freed memory. The document is found by walking the
// owner chain for the first owner that answers both "GetLayerCondition" and
// "IsLayerVisibleInDesign"; owners that are report objects are walked
// directly, any other owner through its answer to "oParent".
//
// During a run objects receive the execution context as an Object* (see
// ContextoObjeto.h) and evaluate formulas and conditions only through it.
// `GenerarRenderizable` returns nil, one render item (a hash) or, for tables,
// an array of render items; the base gives nil.
//
// By name (RespondsTo/Send) an object answers its public operations and every
// member ("oParent" included); a member sent with an argument takes its value.
// Nothing here throws: a non-hash entry is ignored, a missing key keeps the
// member, values of the wrong kind are converted when read.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/values/Value.h"

namespace zr {

class ContextoObjeto;

// The owner of a report object, not owned. It reads like the plain pointer it
// stands for, but an owner that shared references keep alive (every owner
// built through New) is watched: once the last of them goes, the reference
// reads as nullptr. An owner without shared references (an object on the
// stack) is taken as given; whoever made it keeps it alive while it is used.
class RefDueno {
 public:
  RefDueno() = default;
  RefDueno(Object* oDueno) { *this = oDueno; }  // NOLINT: converts like the pointer
  RefDueno& operator=(Object* oDueno) {
    p_ = oDueno;
    w_ = oDueno ? oDueno->weak_from_this() : std::weak_ptr<Object>();
    // An owner that is being destroyed has an expired, but not an empty,
    // reference: it is watched too, and reads as gone.
    const std::weak_ptr<Object> vacia;
    lVigilado_ = w_.owner_before(vacia) || vacia.owner_before(w_);
    return *this;
  }
  Object* get() const { return lVigilado_ && w_.expired() ? nullptr : p_; }
  operator Object*() const { return get(); }  // NOLINT: reads like the pointer
  Object* operator->() const { return get(); }
  template <class T>
    requires std::is_convertible_v<T*, const Object*>
  friend bool operator==(const RefDueno& a, T* b) {
    return a.get() == b;
  }
  friend bool operator==(const RefDueno& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  Object* p_ = nullptr;
  std::weak_ptr<Object> w_;
  bool lVigilado_ = false;
};

class TObjectBase : public Object {
 public:
  static std::shared_ptr<TObjectBase> New(Object* oParent = nullptr);
  TObjectBase() = default;
  ~TObjectBase() override = default;

  std::string_view ClassName() const override { return "TObjectBase"; }
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  // ---- data members, in the order of the object entry's common keys
  Value cId = Value("");
  Value cName = Value("Objeto");
  Value cType = Value("TObjectBase");
  Value nLeft = Value(0);
  Value nTop = Value(0);
  Value nWidth = Value(0);
  Value nHeight = Value(0);
  Value lVisible = Value(true);
  Value lLocked = Value(false);
  Value lSelected = Value(false);
  Value nLayerId = Value(0);
  Value nZIndex = Value(1);
  Value cBorderColor = Value("#000000");
  Value cBorderColorFormula = Value("");
  Value nBorderWidth = Value::Num(0.1, 1);
  Value lBorderTop = Value(true);
  Value lBorderRight = Value(true);
  Value lBorderBottom = Value(true);
  Value lBorderLeft = Value(true);
  Value cBackgroundColor = Value("#ffffff");
  Value cBackgroundColorFormula = Value("");
  Value cFillStyle = Value("solid");
  Value nPattern = Value(1);
  Value cFillColor2 = Value("#ffffff");
  Value cFillColor2Formula = Value("");
  Value cFillColor3 = Value("#ffffff");
  Value cFillColor3Formula = Value("");
  Value nFillOpacity = Value(1);
  Value nFillGradientFactor = Value(50);
  Value nRounded = Value(0);
  Value nShadowSize = Value(0);
  Value nShadowTransparency = Value(50);
  Value cShadowColor = Value("#000000");
  Value cShadowColorFormula = Value("");
  Value nRotation = Value(0);
  Value nOpacity = Value(1);
  Value cCondition = Value("");
  Value nPaddingTop = Value(0);
  Value nPaddingRight = Value(0);
  Value nPaddingBottom = Value(0);
  Value nPaddingLeft = Value(0);
  Value nZr12LinkID = Value(0);
  Value nZr12LinkToID = Value(0);
  Value nZr12LinkMode = Value(0);
  Value nZr12GroupId = Value(0);
  Value lZr12WrapBefore = Value(false);
  RefDueno oParent;  // not owned, not persisted; nil once a shared owner is gone

  // ---- operations
  // Stores the owner; subclasses also set their name, type tag and defaults.
  virtual TObjectBase& Init(Object* oOwner);
  virtual TObjectBase* Create();
  // Clears the owner; subclasses also drop their caches.
  virtual void End();
  double NRight() const;
  double NBottom() const;
  // The 46 common keys in member order, values as held.
  virtual Hash Save();
  // Reads the common keys present in the entry (exact names), unconverted.
  virtual TObjectBase& Load(const Value& hEntry);
  Hash ToJSON() { return Save(); }
  TObjectBase& FromJSON(const Value& hEntry) { return Load(hEntry); }
  virtual Value GenerarRenderizable(Object* oContext);
  // The colour of a formula, or the default; warns on an unusable value.
  std::string EvaluarColor(Object* oContext, const Value& cFormula, const Value& cDefault,
                           const Value& lStrict = Value());
  bool EsVisibleEnEjecucion(Object* oContext);

  // The names of the 46 common keys, in order.
  static std::span<const std::string_view> ClavesComunes();

 protected:
  // {"paddingSuperior", "paddingDerecho", "paddingInferior", "paddingIzquierdo"}.
  Hash PaddingRenderizable() const;
  static bool EsColorHexValido(const Value& xValor);
  static std::string NormalizarColorTexto(const Value& xValor);
  static std::string ValorAString(const Value& xValor);
  static bool ValorALogico(const Value& xValor);
  // Numbers keep their display decimals; a text read as a number gets those
  // of its digits after the point.
  static Number ValorANumero(const Value& xValor);
  static Number ValorAEntero(const Value& xValor);
  // The hex colour test on a text already at hand.
  static bool EsHex7(std::string_view cTexto);

  // The same services on a context already resolved for this composition.
  std::string EvaluarColor(const ContextoObjeto& oContexto, const Value& cFormula,
                           const Value& cDefault, bool lStrict);
  bool EsVisibleEnEjecucion(const ContextoObjeto& oContexto);
  // Appends the four padding keys to a render item.
  void AgregarPadding(Hash& hItem) const;
  // One padding value: the member read as a number, at least 0.0.
  static Value PaddingDe(const Value& nPadding);
  // The 29-key box item of rectangles and ellipses (colours evaluated in the
  // order fill, fill 2, fill 3, border, shadow); "redondeo" is xRedondeo.
  Hash RenderizableCaja(const ContextoObjeto& oContexto, std::string_view cTipo,
                        const Value& xRedondeo);
  // The member of that name, or nullptr; subclasses add their own members.
  virtual Value* Miembro(std::string_view cNombre);
  // This object as a shared value (nil when no shared owner holds it).
  Value ComoValor();
  static Value ObjetoComoValor(Object* oObjeto);

 private:
  Object* Documento() const;
  std::string CondicionCapa() const;
  bool EsVisiblePorCapaEnDisenador() const;
  void LoadIfExists(const Hash& hEntry, std::string_view cKey, Value& xMiembro);
  static bool HashVisible(const Value& hResult);
};

}  // namespace zr
