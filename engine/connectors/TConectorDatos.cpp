// TConectorDatos.cpp - the base data connector: data file, variable map,
// detail records and the conversion of edit masks into pictures.
#include "engine/connectors/TConectorDatos.h"

#include <array>
#include <utility>

#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Name of the "DataVar" group whose values NormalizarDatosRuntime treats as numeric edit masks and
// rewrites as pictures.
constexpr std::string_view kGrupoMascaras = "UXAN_PICTURES";

// Flat record lists that older data files carry in place of "DetalleVar",
// looked for in this order.
constexpr std::array<std::string_view, 8> kClavesDetalleAlternativas = {
    "lineasTabla", "LINEAS_TABLA", "detalleTabla", "DETALLE_TABLA",
    "detalle",     "DETALLE",      "registros",    "REGISTROS"};

// Builds the flat variable key group + "." + field, e.g. ("DATOS", "TOTAL") gives "DATOS.TOTAL";
// the reserve sizes the string once for both parts and the dot.
std::string ClaveCampo(std::string_view cGrupo, std::string_view cCampo) {
  std::string c;
  c.reserve(cGrupo.size() + 1 + cCampo.size());
  c.append(cGrupo).append(1, '.').append(cCampo);
  return c;
}

}  // namespace

// Built with make_shared, so the weak_from_this().lock() calls in Send can return this connector.
std::shared_ptr<TConectorDatos> TConectorDatos::New(const Value& cRutaIn) {
  auto o = std::make_shared<TConectorDatos>();
  o->Init(cRutaIn);
  return o;
}

TConectorDatos::TConectorDatos() = default;
TConectorDatos::~TConectorDatos() = default;

// The seven names must stay in step with the branches of Send; an operation listed here but not
// handled there would answer nil.
bool TConectorDatos::RespondsTo(std::string_view op) const {
  static constexpr std::array<std::string_view, 7> kOps = {
      "Create", "End", "SetRuta", "GetVariables", "GetData", "NormalizarDatosRuntime",
      "GetRegistrosDetalle"};
  for (auto o : kOps) {
    if (o == op) return true;
  }
  return false;
}

// A missing first argument becomes nil. Create and SetRuta return the connector itself so calls
// can be chained; End and unknown operations return nil.
Value TConectorDatos::Send(std::string_view op, std::span<const Value> args) {
  const Value arg0 = args.empty() ? Value() : args[0];
  if (op == "Create") {
    Create();
    return Value(weak_from_this().lock());
  }
  if (op == "End") {
    End();
    return Value();
  }
  if (op == "SetRuta") {
    SetRuta(arg0);
    return Value(weak_from_this().lock());
  }
  if (op == "GetVariables") return Value(GetVariables());
  if (op == "GetData") return Value(GetData());
  if (op == "NormalizarDatosRuntime") return Value(NormalizarDatosRuntime(arg0));
  if (op == "GetRegistrosDetalle") return Value(GetRegistrosDetalle());
  return Value();
}

// Only empties the map; the file named here is read later, by Create.
TConectorDatos& TConectorDatos::Init(const Value& cRutaIn) {
  cRuta = cRutaIn.IsText() ? cRutaIn.AsText() : std::string();
  hDatos = Hash();
  return *this;
}

TConectorDatos* TConectorDatos::Create() {
  // An empty path gives an empty map without touching the file system; otherwise the whole map is
  // replaced by the file's contents.
  hDatos = cRuta.empty() ? Hash() : CargarJson(cRuta);
  return this;
}

// After End a Create without a new SetRuta loads nothing, because the path is cleared too.
void TConectorDatos::End() {
  hDatos = Hash();
  cRuta.clear();
}

// Changes the path only; the data stays as it is until Create is called again.
TConectorDatos& TConectorDatos::SetRuta(const Value& cRutaIn) {
  cRuta = cRutaIn.IsText() ? cRutaIn.AsText() : std::string();
  return *this;
}

// The return values of HashMerge are discarded: the merges land in hVars because the hash taken
// back out of Value(hVars) shares its storage. Later merges overwrite earlier ones, so a detail
// field with the same group and name as a header field wins.
Hash TConectorDatos::GetVariables() {
  Hash hVars;
  HashMerge(Value(hVars), Value(VariablesDataVar(hDatos)));
  HashMerge(Value(hVars), Value(PrimerRegistroDetalleVar(hDatos)));
  HashMerge(Value(hVars), Value(VariablesUserVar(hDatos)));
  HashMerge(Value(hVars), Value(VariablesAcumVar(hDatos)));
  return hVars;
}

Hash TConectorDatos::GetData() { return hDatos; }

// Without "DataVar" or the mask group the map comes back untouched. For example, {"IMPORTE":
// "999,999.99"} in the group becomes "@E 999,999.99" through NormalizarValorDato.
Hash TConectorDatos::NormalizarDatosRuntime(const Value& hMapa) {
  const Hash* pMapa = hMapa.HashIf();
  if (pMapa == nullptr) return Hash();
  const Value xMascaras = HGet(pMapa->Get("DataVar"), kGrupoMascaras);
  if (!xMascaras.IsHash()) return *pMapa;
  Hash hMascaras = xMascaras.AsHash();  // shares the group: the change is in place
  for (std::size_t i = 0; i < hMascaras.Len(); ++i) {
    hMascaras.ValueAt(i) = NormalizarValorDato(hMascaras.ValueAt(i));
  }
  return *pMapa;
}

Array TConectorDatos::GetRegistrosDetalle() { return RegistrosDetalle(hDatos); }

// The SameAs check keeps a hash from being merged into itself. When hA is no hash, the result is a
// new hash that only the return value reaches.
Hash TConectorDatos::HashMerge(const Value& hA, const Value& hDe) {
  Hash hDestino = hA.IsHash() ? hA.AsHash() : Hash();
  if (const Hash* pDe = hDe.HashIf()) {
    if (!pDe->SameAs(hDestino)) {
      for (const auto& [k, v] : *pDe) hDestino.Set(k, v);
    }
  }
  return hDestino;
}

// ---- data file

Hash TConectorDatos::CargarJson(const std::string& cFichero) {
  // Each step that fails (no such file, empty text, JSON that is not an object) ends in an empty
  // map, so Create never sees partial data.
  const std::string cRutaReal = ResolverRuta(Value(cFichero));
  if (cRutaReal.empty()) return Hash();
  const std::string cTexto = ReadTextFile(cRutaReal);
  if (cTexto.empty()) return Hash();
  const Value xDatos = JsonRead(cTexto);
  if (!xDatos.IsHash()) return Hash();
  return NormalizarDatosRuntime(xDatos);
}

// The path is used as given: an existing file is returned unchanged, anything else gives "".
std::string TConectorDatos::ResolverRuta(const Value& cFichero) {
  std::string c = ValueString(cFichero);
  if (c.empty() || !FileExists(c)) return std::string();
  return c;
}

// ---- views of the data map

Hash TConectorDatos::VariablesDataVar(const Hash& hMapa) {
  // Flattens two levels and unwraps typed values, e.g. {"DATOS": {"TOTAL": {"tipo": "numerico",
  // "valor": 5}}} gives "DATOS.TOTAL" = 5. Groups that are no hash are skipped.
  Hash hVars;
  const Value* pDataVar = hMapa.Find("DataVar");
  if (pDataVar == nullptr || !pDataVar->IsHash()) return hVars;
  for (const auto& [kGrupo, xGrupo] : pDataVar->AsHash()) {
    const Hash* pGrupo = xGrupo.HashIf();
    const std::string cGrupo = NormalizeHashKeyName(Value(kGrupo));
    if (pGrupo == nullptr || cGrupo.empty()) continue;
    for (const auto& [kCampo, xValor] : *pGrupo) {
      const std::string cCampo = NormalizeHashKeyName(Value(kCampo));
      if (cCampo.empty()) continue;
      hVars.Set(ClaveCampo(cGrupo, cCampo), ValorVariableTipada(xValor));
    }
  }
  return hVars;
}

// The first row holding a field sets its value; rows [{A:1}, {A:2, B:3}] of group G give G.A = 1
// and G.B = 3.
Hash TConectorDatos::VariablesDetalleVar(const Hash& hMapa) {
  Hash hVars;
  const Value* pDetalle = hMapa.Find("DetalleVar");
  if (pDetalle == nullptr || !pDetalle->IsHash()) return hVars;
  for (const auto& [kGrupo, xFilas] : pDetalle->AsHash()) {
    const Array* pFilas = xFilas.ArrayIf();
    const std::string cGrupo = NormalizeHashKeyName(Value(kGrupo));
    if (pFilas == nullptr || cGrupo.empty()) continue;
    for (const Value& xFila : *pFilas) {
      const Hash* pFila = xFila.HashIf();
      if (pFila == nullptr) continue;
      for (const auto& [kCampo, xValor] : *pFila) {
        const std::string cCampo = NormalizeHashKeyName(Value(kCampo));
        if (cCampo.empty()) continue;
        std::string cClave = ClaveCampo(cGrupo, cCampo);
        if (!hVars.Has(cClave)) hVars.Set(cClave, ValorVariableTipada(xValor));
      }
    }
  }
  return hVars;
}

// Builds the full record list only to take its first entry.
Hash TConectorDatos::PrimerRegistroDetalleVar(const Hash& hMapa) {
  const Array aRegistros = RegistrosDetalle(hMapa);
  if (!aRegistros.Empty() && aRegistros[0].IsHash()) return aRegistros[0].AsHash();
  return Hash();
}

// Only the first group that yields at least one record is listed; later groups are ignored. Rows
// that are no hash, or whose field names are all empty, give no record.
Array TConectorDatos::RegistrosDetalle(const Hash& hMapa) {
  if (const Value* pDetalle = hMapa.Find("DetalleVar"); pDetalle && pDetalle->IsHash()) {
    for (const auto& [kGrupo, xFilas] : pDetalle->AsHash()) {
      const Array* pFilas = xFilas.ArrayIf();
      const std::string cGrupo = NormalizeHashKeyName(Value(kGrupo));
      if (pFilas == nullptr || cGrupo.empty()) continue;
      Array aRegistros;
      for (const Value& xFila : *pFilas) {
        const Hash* pFila = xFila.HashIf();
        if (pFila == nullptr) continue;
        Hash hRegistro;
        for (const auto& [kCampo, xValor] : *pFila) {
          const std::string cCampo = NormalizeHashKeyName(Value(kCampo));
          if (cCampo.empty()) continue;
          hRegistro.Set(ClaveCampo(cGrupo, cCampo), ValorVariableTipada(xValor));
        }
        if (!hRegistro.Empty()) aRegistros.Add(Value(std::move(hRegistro)));
      }
      if (!aRegistros.Empty()) return aRegistros;
    }
  }
  // Reached when "DetalleVar" is absent or yields no records. These lists keep their keys without
  // a group prefix and their values are not unwrapped.
  for (std::string_view cClave : kClavesDetalleAlternativas) {
    const Value* pLista = hMapa.Find(cClave);
    if (pLista == nullptr || !pLista->IsArray()) continue;
    Array aRegistros;
    for (const Value& x : pLista->AsArray()) {
      if (x.IsHash()) aRegistros.Add(x);
    }
    // The first array found ends the search even if it holds no hashes, so later alternative keys
    // are not tried.
    return aRegistros;
  }
  return Array();
}

Hash TConectorDatos::VariablesUserVar(const Hash& hMapa) {
  return VariablesFormulas(hMapa, "UserVar", "VAR.");
}

Hash TConectorDatos::VariablesAcumVar(const Hash& hMapa) {
  return VariablesFormulas(hMapa, "AcumVar", "SUM.");
}

// Each entry gives the definition's "formula" text, not its result, under prefix + name, e.g.
// "VAR.TOTAL".
Hash TConectorDatos::VariablesFormulas(const Hash& hMapa, std::string_view cBloque,
                                       std::string_view cPrefijo) {
  Hash hVars;
  const Value* pBloque = hMapa.Find(cBloque);
  if (pBloque == nullptr || !pBloque->IsHash()) return hVars;
  for (const auto& [kNombre, xDefinicion] : pBloque->AsHash()) {
    const std::string cNombre = NormalizeHashKeyName(Value(kNombre));
    if (cNombre.empty()) continue;
    std::string cClave(cPrefijo);
    cClave += cNombre;
    hVars.Set(cClave, Value(ValueString(HGet(xDefinicion, "formula"))));
  }
  return hVars;
}

// "variables" lists the key names of that block. Any other block lists the field names of its rows
// once each, in order of first appearance: rows [{A, B}, {B, C}] give [A, B, C].
Array TConectorDatos::VariablesDeBloqueDatos(const Hash& hMapa, std::string_view cBloque) {
  if (cBloque == "variables") return HashKeys(hMapa.Get("variables"));
  Array aNombres;
  const Value* pFilas = hMapa.Find(cBloque);
  if (pFilas == nullptr || !pFilas->IsArray()) return aNombres;
  Hash hVistos;
  for (const Value& xFila : pFilas->AsArray()) {
    const Hash* pFila = xFila.HashIf();
    if (pFila == nullptr) continue;
    for (const auto& [kCampo, xValor] : *pFila) {
      std::string cCampo = NormalizeHashKeyName(Value(kCampo));
      if (cCampo.empty() || hVistos.Has(cCampo)) continue;
      hVistos.Set(cCampo, Value(true));
      aNombres.Add(Value(std::move(cCampo)));
    }
  }
  return aNombres;
}

// ---- edit masks

Value TConectorDatos::ValorVariableTipada(const Value& xValor) {
  // Only a hash with "valor" is unwrapped; other hashes come back whole.
  if (const Hash* h = xValor.HashIf()) {
    if (const Value* pValor = h->Find("valor")) return *pValor;
  }
  return xValor;
}

// A typed value whose "valor" is not a numeric mask is left as it is, because
// NormalizarMascaraZr12 returns such values unchanged.
Value TConectorDatos::NormalizarValorDato(const Value& xValor) {
  if (const Hash* h = xValor.HashIf()) {
    // The typed value keeps its identity: holders of the hash see the picture.
    if (h->Has("valor")) {
      Hash hTipado = *h;
      hTipado.Set("valor", NormalizarMascaraZr12(hTipado.Get("valor")));
      return xValor;
    }
  }
  return NormalizarMascaraZr12(xValor);
}

// Needs at least one digit place: "999.99" passes, "--" fails. A leading '@' marks text that is
// already a picture, so "@E 999" is left alone.
bool TConectorDatos::EsMascaraNumericaZr12(const Value& xValor) {
  const std::string* pTexto = xValor.TextIf();
  if (pTexto == nullptr) return false;
  const std::string_view cMascara = Trim(*pTexto);
  if (cMascara.empty() || cMascara.front() == '@') return false;
  bool lPosicionDigito = false;
  for (char c : cMascara) {
    switch (c) {
      case '&':
      case '#':
      case '9':
        lPosicionDigito = true;
        break;
      case '-':
      case ',':
      case '.':
        break;
      default:
        return false;
    }
  }
  return lPosicionDigito;
}

Value TConectorDatos::NormalizarMascaraZr12(const Value& xValor) {
  if (!EsMascaraNumericaZr12(xValor)) return xValor;
  const std::string& cMascara = xValor.AsText();
  // Without a decimal point, commas are dropped: "999,999" becomes "@E 999999". '&', '#' and '-'
  // each become '9', so "##-##" gives "@E 99999".
  const bool lConPunto = cMascara.find('.') != std::string::npos;
  std::string cPicture = "@E ";
  cPicture.reserve(3 + cMascara.size());
  // Converted over the untrimmed mask: a blank around it is a digit place too.
  for (char c : cMascara) {
    if (c == '.') {
      cPicture += '.';
    } else if (c == ',') {
      if (lConPunto) cPicture += ',';
    } else {
      cPicture += '9';
    }
  }
  return Value(std::move(cPicture));
}

// ---- value rules

Value TConectorDatos::HGet(const Value& h, std::string_view cClave, const Value& xDefecto) {
  if (const Hash* p = h.HashIf()) {
    if (const Value* v = p->Find(cClave)) return *v;
  }
  return xDefecto;
}

Hash TConectorDatos::HSet(Hash h, std::string_view cClave, Value xValor) {
  h.Set(cClave, std::move(xValor));
  return h;
}

// Keys come in the hash's iteration order; a value that is no hash gives an empty array.
Array TConectorDatos::HashKeys(const Value& h) {
  Array aClaves;
  if (const Hash* p = h.HashIf()) {
    aClaves.Reserve(p->Len());
    for (const auto& [k, v] : *p) aClaves.Add(Value(k));
  }
  return aClaves;
}

std::string TConectorDatos::ValueString(const Value& x) { return ValueText(x); }

// Text keys come back untouched, not trimmed. Other values are rendered and trimmed; "NIL" gives
// "", which callers skip, and surrounding double quotes are removed.
std::string TConectorDatos::NormalizeHashKeyName(const Value& x) {
  if (const std::string* p = x.TextIf()) return *p;
  std::string c(Trim(ExpressionText(x)));
  if (c == "NIL") return std::string();
  if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
  return c;
}

}  // namespace zr
