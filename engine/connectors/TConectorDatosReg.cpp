// TConectorDatosReg.cpp - the record-fed connector: field definitions, the
// runtime data map built from value rows, the cached views and the cursor.
#include "engine/connectors/TConectorDatosReg.h"

#include <array>
#include <utility>
#include <vector>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Accepted keys of a field definition, in order of precedence.
constexpr std::array<std::string_view, 4> kClavesNombre = {"nombre", "name", "campo", "cName"};
constexpr std::array<std::string_view, 4> kClavesGrupo = {"grupo", "group", "tabla", "alias"};
constexpr std::array<std::string_view, 3> kClavesTipo = {"tipo", "type", "cType"};
constexpr std::array<std::string_view, 3> kClavesLongitud = {"longitud", "length", "nLength"};
constexpr std::array<std::string_view, 3> kClavesDecimales = {"decimales", "decimals",
                                                              "nDecimals"};

// The value of the first accepted key present, even when it is empty.
template <std::size_t N>
const Value* PrimeraClave(const Hash& h, const std::array<std::string_view, N>& aClaves) {
  for (std::string_view c : aClaves) {
    if (const Value* v = h.Find(c)) return v;
  }
  return nullptr;
}

struct AliasTipo {
  std::string_view cNombre;
  std::string_view cTipo;
};
constexpr std::array<AliasTipo, 24> kAliasTipos = {{
    {"c", "texto"},       {"char", "texto"},     {"character", "texto"},
    {"string", "texto"},  {"texto", "texto"},    {"n", "numerico"},
    {"num", "numerico"},  {"number", "numerico"}, {"numeric", "numerico"},
    {"numerico", "numerico"}, {"decimal", "numerico"}, {"d", "fecha"},
    {"date", "fecha"},    {"fecha", "fecha"},    {"l", "logico"},
    {"logical", "logico"}, {"bool", "logico"},   {"boolean", "logico"},
    {"logico", "logico"}, {"m", "memo"},         {"memo", "memo"},
    {"i", "imagen"},      {"image", "imagen"},   {"imagen", "imagen"},
}};

// A typed value is {"tipo", "valor"}: "valor" sits at position 1.
constexpr std::size_t kPosValor = 1;

Hash ValorTipado(const Value& xTipo, const Value& xValor) {
  Hash h;
  h.Reserve(2);
  h.Set("tipo", xTipo);
  h.Set("valor", xValor);
  return h;
}

std::string ClaveCampo(std::string_view cGrupo, std::string_view cCampo) {
  std::string c;
  c.reserve(cGrupo.size() + 1 + cCampo.size());
  c.append(cGrupo).append(1, '.').append(cCampo);
  return c;
}

const std::string& TextoDe(const Hash& h, std::string_view cClave) {
  static const std::string kVacio;
  const Value* v = h.Find(cClave);
  return (v != nullptr && v->IsText()) ? v->AsText() : kVacio;
}

// The "valor" of a typed value, else the value itself.
const Value& ValorDesenvuelto(const Value& xValor) {
  if (const Hash* h = xValor.HashIf()) {
    if (const Value* pValor = h->Find("valor")) return *pValor;
  }
  return xValor;
}

// One detail field that carries values: where its value sits in each value
// row and in its group's row hash, and its typed value with a nil "valor".
struct CampoLinea {
  std::size_t nPos;
  std::size_t nClave;
  Hash hTipadoModelo;
};

// One group of the detail structure: its row hash with every field name and
// nil values (a field named twice holds one key, at its first position), and
// its fields in the order of the structure, so that a later field of the
// same name writes last.
struct GrupoLinea {
  std::string cGrupo;
  Hash hFilaModelo;
  std::vector<CampoLinea> aCampos;
};

// Detail records of one group. The rows of a group almost always share one
// field list, so the record of the last field list seen, with nil values, is
// kept: a row with the same fields gets a copy of it (keys and index come
// along) and only has its values written, by position.
class ModeloRegistro {
 public:
  explicit ModeloRegistro(std::string_view cGrupo) : cGrupo_(cGrupo) {}

  // The row's record: group + "." + field -> unwrapped value, in row order.
  Hash Registro(const Hash& hFila) {
    if (hFila.Empty()) return Hash();
    if (!MismosCampos(hFila)) {
      aCampos_.clear();
      hModelo_ = Hash();
      hModelo_.Reserve(hFila.Len());
      for (const auto& [cCampo, xValor] : hFila) {
        aCampos_.push_back(cCampo.str());
        hModelo_.Set(ClaveCampo(cGrupo_, cCampo), Value());
      }
    }
    // Field names of one row differ, so their keys do too: the record has
    // one key per field, at the field's position.
    Hash hRegistro = hModelo_.Clone();
    std::size_t i = 0;
    for (const auto& [cCampo, xValor] : hFila) {
      hRegistro.ValueAt(i++) = ValorDesenvuelto(xValor);
    }
    return hRegistro;
  }

 private:
  bool MismosCampos(const Hash& hFila) const {
    if (hFila.Len() != aCampos_.size()) return false;
    std::size_t i = 0;
    for (const auto& [cCampo, xValor] : hFila) {
      if (cCampo != aCampos_[i++]) return false;
    }
    return true;
  }

  std::string cGrupo_;
  std::vector<std::string> aCampos_;
  Hash hModelo_;
};

// The groups of a normalised detail structure in order of first appearance;
// fields without group or name carry no value and are left out.
std::vector<GrupoLinea> GruposDeLinea(const Array& aStruct) {
  std::vector<GrupoLinea> aGrupos;
  Hash hIndiceGrupo;                 // group -> its index in aGrupos
  std::vector<Hash> aIndiceCampo;    // per group: field -> its key position
  for (std::size_t i = 0; i < aStruct.Len(); ++i) {
    const Hash& hDef = aStruct[i].AsHash();
    const std::string& cGrupo = TextoDe(hDef, "grupo");
    const std::string& cNombre = TextoDe(hDef, "nombre");
    if (cGrupo.empty() || cNombre.empty()) continue;
    std::size_t nGrupo;
    if (const Value* p = hIndiceGrupo.Find(cGrupo)) {
      nGrupo = static_cast<std::size_t>(p->Num());
    } else {
      nGrupo = aGrupos.size();
      hIndiceGrupo.Set(cGrupo, Value(static_cast<std::uint64_t>(nGrupo)));
      aGrupos.push_back(GrupoLinea{cGrupo, Hash(), {}});
      aIndiceCampo.emplace_back();
    }
    GrupoLinea& g = aGrupos[nGrupo];
    std::size_t nClave;
    if (const Value* p = aIndiceCampo[nGrupo].Find(cNombre)) {
      nClave = static_cast<std::size_t>(p->Num());
    } else {
      nClave = g.hFilaModelo.Len();
      aIndiceCampo[nGrupo].Set(cNombre, Value(static_cast<std::uint64_t>(nClave)));
      g.hFilaModelo.Set(cNombre, Value());
    }
    g.aCampos.push_back(CampoLinea{i, nClave, ValorTipado(hDef.Get("tipo"), Value())});
  }
  return aGrupos;
}

}  // namespace

std::shared_ptr<TConectorDatosReg> TConectorDatosReg::New(const Value& xIgnorado) {
  auto o = std::make_shared<TConectorDatosReg>();
  o->Init(xIgnorado);
  return o;
}

TConectorDatosReg::TConectorDatosReg() { hDatos = EmptyData(); }
TConectorDatosReg::~TConectorDatosReg() = default;

bool TConectorDatosReg::RespondsTo(std::string_view op) const {
  static constexpr std::array<std::string_view, 11> kOps = {
      "SendDataVar",    "SendDataLine", "ResetLine",   "NextLine",
      "EofLine",        "GetTotalLine", "GetCurrentLine", "GetLineValue",
      "GetVarValue",    "Create",       "End"};
  for (auto o : kOps) {
    if (o == op) return true;
  }
  return TConectorDatos::RespondsTo(op);
}

Value TConectorDatosReg::Send(std::string_view op, std::span<const Value> args) {
  const Value arg0 = args.size() > 0 ? args[0] : Value();
  const Value arg1 = args.size() > 1 ? args[1] : Value();
  auto self = [this] { return Value(weak_from_this().lock()); };
  if (op == "SendDataVar") {
    SendDataVar(arg0, arg1);
    return self();
  }
  if (op == "SendDataLine") {
    SendDataLine(arg0, arg1);
    return self();
  }
  if (op == "ResetLine") {
    ResetLine();
    return self();
  }
  if (op == "NextLine") {
    NextLine();
    return self();
  }
  if (op == "EofLine") return Value(EofLine());
  if (op == "GetTotalLine") return Value(GetTotalLine());
  if (op == "GetCurrentLine") return Value(GetCurrentLine());
  if (op == "GetLineValue") return GetLineValue(arg0, arg1);
  if (op == "GetVarValue") return GetVarValue(arg0, arg1);
  // Create, End and the views dispatch virtually through the base.
  return TConectorDatos::Send(op, args);
}

TConectorDatosReg& TConectorDatosReg::Init(const Value&) {
  cRuta.clear();
  hDatos = EmptyData();
  cGrupoVarDefecto = "DATOS";
  cGrupoLineDefecto = "LINEAS";
  cGrupoLineActual = "LINEAS";
  nIndiceLineActual = 0;
  hVariablesCache = Value();
  aRegistrosDetalleCache = Value();
  return *this;
}

TConectorDatosReg* TConectorDatosReg::Create() { return this; }

void TConectorDatosReg::End() {
  hDatos = EmptyData();
  cGrupoLineActual = cGrupoLineDefecto;
  nIndiceLineActual = 0;
  hVariablesCache = Value();
  aRegistrosDetalleCache = Value();
}

// ---- sending data

TConectorDatosReg& TConectorDatosReg::SendDataVar(const Value& aEstructura, const Value& aFilas) {
  const Array aStruct = NormalizarStruct(aEstructura, cGrupoVarDefecto);
  // Header variables have one current value per field: only the first row counts.
  Array aFila;
  if (const Array* pFilas = aFilas.ArrayIf(); pFilas && !pFilas->Empty() && (*pFilas)[0].IsArray()) {
    aFila = (*pFilas)[0].AsArray();
  }
  Hash hDataVar;
  for (std::size_t i = 0; i < aStruct.Len(); ++i) {
    const Hash& hDef = aStruct[i].AsHash();
    const std::string& cGrupo = TextoDe(hDef, "grupo");
    const std::string& cNombre = TextoDe(hDef, "nombre");
    if (cGrupo.empty() || cNombre.empty()) continue;
    Value* pGrupo = hDataVar.Find(cGrupo);
    if (pGrupo == nullptr) {
      hDataVar.Set(cGrupo, Value(Hash()));
      pGrupo = hDataVar.Find(cGrupo);
    }
    const Value xValor = i < aFila.Len() ? aFila[i] : Value();
    Hash hGrupo = pGrupo->AsHash();
    hGrupo.Set(cNombre, Value(ValorTipado(hDef.Get("tipo"), xValor)));
  }
  hDatos.Set("DataVar", Value(hDataVar));
  NormalizarDatosRuntime(Value(hDatos));
  hDatos.Set("_StructVar", Value(aStruct));
  hDatos.Set("_RegVar", aFilas.IsArray() ? aFilas : Value(Array()));
  hVariablesCache = Value();
  return *this;
}

TConectorDatosReg& TConectorDatosReg::SendDataLine(const Value& aEstructura,
                                                    const Value& aFilas) {
  const Array aStruct = NormalizarStruct(aEstructura, cGrupoLineDefecto);
  cGrupoLineActual = cGrupoLineDefecto;
  if (!aStruct.Empty()) {
    const std::string& cPrimerGrupo = TextoDe(aStruct[0].AsHash(), "grupo");
    if (!cPrimerGrupo.empty()) cGrupoLineActual = cPrimerGrupo;
  }

  // The tables of the previous send go first: when no caller holds them, the
  // new tables reuse their memory instead of touching fresh pages.
  hDatos.Set("DetalleVar", Value(Hash()));
  hVariablesCache = Value();
  aRegistrosDetalleCache = Value();

  const std::vector<GrupoLinea> aGrupos = GruposDeLinea(aStruct);
  Hash hDetalle;
  if (const Array* pFilas = aFilas.ArrayIf(); pFilas && !aGrupos.empty()) {
    // Groups appear in "DetalleVar" with the first row that is an array.
    std::vector<Array> aFilasGrupo;
    for (std::size_t r = 0; r < pFilas->Len(); ++r) {
      const Array* pFila = (*pFilas)[r].ArrayIf();
      if (pFila == nullptr) continue;
      if (aFilasGrupo.empty()) {
        for (const GrupoLinea& g : aGrupos) {
          Array aLista;
          aLista.Reserve(pFilas->Len());
          hDetalle.Set(g.cGrupo, Value(aLista));
          aFilasGrupo.push_back(aLista);
        }
      }
      const std::size_t nValores = pFila->Len();
      for (std::size_t g = 0; g < aGrupos.size(); ++g) {
        // Rows that were no array leave an empty row hash at their position.
        Array& aLista = aFilasGrupo[g];
        while (aLista.Len() < r) aLista.Add(Value(Hash()));
        // Every field of the group gets a value in every row, so a copy of
        // the model row has all its keys, index included, and only the
        // values are written, by position.
        Hash hFila = aGrupos[g].hFilaModelo.Clone();
        for (const CampoLinea& c : aGrupos[g].aCampos) {
          Hash hTipado = c.hTipadoModelo.Clone();
          if (c.nPos < nValores) hTipado.ValueAt(kPosValor) = (*pFila)[c.nPos];
          hFila.ValueAt(c.nClave) = Value(std::move(hTipado));
        }
        aLista.Add(Value(std::move(hFila)));
      }
    }
  }

  hDatos.Set("DetalleVar", Value(std::move(hDetalle)));
  hDatos.Set("_StructLine", Value(aStruct));
  hDatos.Set("_RegLine", aFilas.IsArray() ? aFilas : Value(Array()));
  nIndiceLineActual = 0;
  return *this;
}

// ---- views

Hash TConectorDatosReg::GetVariables() {
  if (const Hash* p = hVariablesCache.HashIf()) return *p;
  Hash hVars = VariablesDataVar();
  HashMerge(Value(hVars), Value(PrimerRegistroDetalleVar()));
  hVariablesCache = Value(hVars);
  return hVars;
}

Hash TConectorDatosReg::GetData() { return hDatos; }

Array TConectorDatosReg::GetRegistrosDetalle() {
  if (const Array* p = aRegistrosDetalleCache.ArrayIf()) return *p;
  Array aRegistros;
  const Value* pDetalle = hDatos.Find("DetalleVar");
  if (pDetalle != nullptr && pDetalle->IsHash()) {
    const Hash& hDetalle = pDetalle->AsHash();
    std::size_t nTotal = 0;
    for (const auto& [cGrupo, xFilas] : hDetalle) {
      if (const Array* pFilas = xFilas.ArrayIf()) nTotal += pFilas->Len();
    }
    aRegistros.Reserve(nTotal);
    for (const auto& [cGrupo, xFilas] : hDetalle) {
      const Array* pFilas = xFilas.ArrayIf();
      if (pFilas == nullptr) continue;
      ModeloRegistro oModelo(cGrupo);
      for (const Value& xFila : *pFilas) {
        const Hash* pFila = xFila.HashIf();
        if (pFila == nullptr) continue;
        aRegistros.Add(Value(oModelo.Registro(*pFila)));
      }
    }
  }
  aRegistrosDetalleCache = Value(aRegistros);
  return aRegistros;
}

// ---- line cursor

TConectorDatosReg& TConectorDatosReg::ResetLine() {
  nIndiceLineActual = 0;
  return *this;
}

TConectorDatosReg& TConectorDatosReg::NextLine() {
  ++nIndiceLineActual;
  return *this;
}

bool TConectorDatosReg::EofLine() { return nIndiceLineActual >= GetTotalLine(); }

std::int64_t TConectorDatosReg::GetTotalLine() {
  const Value* p = hDatos.Find("_RegLine");
  return (p != nullptr && p->IsArray()) ? static_cast<std::int64_t>(p->AsArray().Len()) : 0;
}

Hash TConectorDatosReg::GetCurrentLine() {
  const Array aRegistros = GetRegistrosDetalle();
  if (nIndiceLineActual < 0 ||
      nIndiceLineActual >= static_cast<std::int64_t>(aRegistros.Len())) {
    return Hash();
  }
  const Value& x = aRegistros[static_cast<std::size_t>(nIndiceLineActual)];
  return x.IsHash() ? x.AsHash() : Hash();
}

Value TConectorDatosReg::GetLineValue(const Value& cCampo, const Value& xDefecto) {
  std::string cClave = ValueString(cCampo);
  if (cClave.find('.') == std::string::npos) cClave = ClaveCampo(cGrupoLineActual, cClave);
  return HGet(Value(GetCurrentLine()), cClave, xDefecto);
}

Value TConectorDatosReg::GetVarValue(const Value& cVariable, const Value& xDefecto) {
  const Hash hVars = VariablesDataVar();
  const std::string cNombre = ValueString(cVariable);
  if (const Value* p = hVars.Find(cNombre)) return *p;
  if (cNombre.find('.') == std::string::npos) {
    if (const Value* p = hVars.Find(ClaveCampo(cGrupoVarDefecto, cNombre))) return *p;
  }
  return xDefecto;
}

// ---- internal

Hash TConectorDatosReg::EmptyData() {
  Hash h;
  h.Reserve(6);
  h.Set("DataVar", Value(Hash()));
  h.Set("DetalleVar", Value(Hash()));
  h.Set("_StructVar", Value(Array()));
  h.Set("_RegVar", Value(Array()));
  h.Set("_StructLine", Value(Array()));
  h.Set("_RegLine", Value(Array()));
  return h;
}

Array TConectorDatosReg::NormalizarStruct(const Value& aEstructura,
                                          const std::string& cGrupoDefecto) {
  Array aStruct;
  const Array* pEstructura = aEstructura.ArrayIf();
  if (pEstructura == nullptr) return aStruct;
  aStruct.Reserve(pEstructura->Len());
  for (const Value& x : *pEstructura) {
    const Hash* pDef = x.HashIf();
    if (pDef == nullptr) continue;
    Hash hDef = DefinicionCampo(*pDef, cGrupoDefecto);
    if (TextoDe(hDef, "nombre").empty()) continue;
    aStruct.Add(Value(std::move(hDef)));
  }
  return aStruct;
}

Hash TConectorDatosReg::DefinicionCampo(const Hash& hDefinicion,
                                        const std::string& cGrupoDefecto) {
  const Value* pNombre = PrimeraClave(hDefinicion, kClavesNombre);
  std::string cNombre(Trim(pNombre ? ValueString(*pNombre) : std::string()));

  const Value* pGrupo = PrimeraClave(hDefinicion, kClavesGrupo);
  std::string cGrupo = pGrupo ? ValueString(*pGrupo) : cGrupoDefecto;
  // Only an empty group falls back; a group of blanks trims to "" and stays,
  // so that its field is kept in the structure without ever carrying a value.
  if (cGrupo.empty()) cGrupo = cGrupoDefecto;
  cGrupo = std::string(Trim(cGrupo));

  if (cNombre.find('.') != std::string::npos) {
    const Array aPartes = SplitCampo(cNombre, cGrupo);
    cGrupo = aPartes[0].AsText();
    cNombre = aPartes[1].AsText();
  }

  const Value* pTipo = PrimeraClave(hDefinicion, kClavesTipo);
  const Value* pLongitud = PrimeraClave(hDefinicion, kClavesLongitud);
  const Value* pDecimales = PrimeraClave(hDefinicion, kClavesDecimales);

  Hash hDef;
  hDef.Reserve(5);
  hDef.Set("nombre", Value(std::move(cNombre)));
  hDef.Set("grupo", Value(std::move(cGrupo)));
  hDef.Set("tipo", Value(NormalizarTipo(pTipo ? *pTipo : Value())));
  hDef.Set("longitud", pLongitud ? *pLongitud : Value());
  hDef.Set("decimales", pDecimales ? *pDecimales : Value());
  return hDef;
}

std::string TConectorDatosReg::NormalizarTipo(const Value& xTipo) {
  std::string cTipo(Trim(Lower(ValueString(xTipo))));
  if (cTipo.empty()) return "texto";
  for (const AliasTipo& a : kAliasTipos) {
    if (a.cNombre == cTipo) return std::string(a.cTipo);
  }
  return cTipo;
}

Hash TConectorDatosReg::VariablesDataVar() {
  Hash hVars;
  const Value* pDataVar = hDatos.Find("DataVar");
  if (pDataVar == nullptr || !pDataVar->IsHash()) return hVars;
  for (const auto& [cGrupo, xGrupo] : pDataVar->AsHash()) {
    const Hash* pGrupo = xGrupo.HashIf();
    if (pGrupo == nullptr) continue;
    for (const auto& [cCampo, xValor] : *pGrupo) {
      hVars.Set(ClaveCampo(cGrupo, cCampo), ValorDefinicion(xValor));
    }
  }
  return hVars;
}

Hash TConectorDatosReg::PrimerRegistroDetalleVar() {
  if (const Array* p = aRegistrosDetalleCache.ArrayIf()) {
    return (!p->Empty() && (*p)[0].IsHash()) ? (*p)[0].AsHash() : Hash();
  }
  // The first record alone, as GetRegistrosDetalle would list it first: runs
  // that read the tables through GetData never pay for the whole list.
  const Value* pDetalle = hDatos.Find("DetalleVar");
  if (pDetalle == nullptr || !pDetalle->IsHash()) return Hash();
  for (const auto& [cGrupo, xFilas] : pDetalle->AsHash()) {
    const Array* pFilas = xFilas.ArrayIf();
    if (pFilas == nullptr) continue;
    for (const Value& xFila : *pFilas) {
      if (const Hash* pFila = xFila.HashIf()) return ModeloRegistro(cGrupo).Registro(*pFila);
    }
  }
  return Hash();
}

Value TConectorDatosReg::ValorDefinicion(const Value& xValor) {
  return ValorVariableTipada(xValor);
}

Hash TConectorDatosReg::RegistroDesdeArray(const Array& aEstructura, const Array& aFila) {
  Hash hRegistro;
  for (std::size_t i = 0; i < aEstructura.Len(); ++i) {
    const Value& xDef = aEstructura[i];
    const std::string cClave = ClaveCampo(ValueString(HGet(xDef, "grupo")),
                                          ValueString(HGet(xDef, "nombre")));
    hRegistro.Set(cClave, i < aFila.Len() ? aFila[i] : Value());
  }
  return hRegistro;
}

Array TConectorDatosReg::SplitCampo(const std::string& cNombre, const std::string& cGrupoDefecto) {
  Array aPartes;
  const std::size_t nPunto = cNombre.find('.');
  if (nPunto == std::string::npos) {
    aPartes.Add(Value(cGrupoDefecto));
    aPartes.Add(Value(cNombre));
  } else {
    aPartes.Add(Value(cNombre.substr(0, nPunto)));
    aPartes.Add(Value(cNombre.substr(nPunto + 1)));
  }
  return aPartes;
}

}  // namespace zr
