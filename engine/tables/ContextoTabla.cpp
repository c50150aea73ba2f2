// ContextoTabla.cpp - typed calls into the engine's context, Send for others.
#include "engine/tables/ContextoTabla.h"

#include "engine/formulas/TContextoEjecucion.h"

namespace zr {

namespace {

// An id that is not text is passed on as an empty view.
std::string_view TextoDe(const Value& v) { return v.IsText() ? std::string_view(v.AsText()) : std::string_view(); }

}  // namespace

// The dynamic_cast is null for a null context or any other object; those then take the Send path.
ContextoTabla::ContextoTabla(Object* oContexto)
    : oContexto_(oContexto), oTipado_(dynamic_cast<TContextoEjecucion*>(oContexto)) {}

bool ContextoTabla::Responde(std::string_view cOperacion) const {
  // The engine's own context is taken to answer every operation.
  if (oTipado_) return true;
  return oContexto_ && oContexto_->RespondsTo(cOperacion);
}

Value ContextoTabla::Enviar(std::string_view cOperacion, std::initializer_list<Value> aArgs) const {
  // With no context, or an operation it does not answer, nothing is sent and the result is nil.
  if (!oContexto_ || !oContexto_->RespondsTo(cOperacion)) return Value();
  return oContexto_->Send(cOperacion, std::span<const Value>(aArgs.begin(), aArgs.size()));
}

Hash ContextoTabla::GetOpciones() const {
  if (oTipado_) return oTipado_->GetOpciones();
  const Value r = Enviar("GetOpciones", {});
  // A reply that is not a hash becomes a new empty hash.
  return r.IsHash() ? r.AsHash() : Hash();
}

Hash ContextoTabla::GetData() const {
  if (oTipado_) return oTipado_->GetData();
  const Value r = Enviar("GetData", {});
  return r.IsHash() ? r.AsHash() : Hash();
}

Value ContextoTabla::EvaluarFormula(const Value& cFormula) const {
  if (oTipado_) return oTipado_->EvaluarFormula(cFormula);
  return Enviar("EvaluarFormula", {cFormula});
}

Value ContextoTabla::EvaluarCondicion(const Value& cCondicion) const {
  if (oTipado_) return Value(oTipado_->EvaluarCondicion(cCondicion));
  return Enviar("EvaluarCondicion", {cCondicion});
}

Value ContextoTabla::EvaluarCondicionConEstado(const Value& cCondicion, const Value& hEstado) const {
  if (oTipado_) return Value(oTipado_->EvaluarCondicionConEstado(cCondicion, hEstado));
  return Enviar("EvaluarCondicionConEstado", {cCondicion, hEstado});
}

bool ContextoTabla::CumpleCondicionConEstado(const Value& cCondicion, const Value& hEstado) const {
  if (oTipado_) return oTipado_->CumpleCondicionConEstado(cCondicion, hEstado);
  const Value r = Enviar("CumpleCondicionConEstado", {cCondicion, hEstado});
  // Anything but the logical true counts as false, including nil from an operation that is not
  // answered.
  return r.IsLogical() && r.AsLogical();
}

void ContextoTabla::AddAviso(const Value& cAviso) const {
  if (oTipado_) {
    oTipado_->AddAviso(cAviso);
    return;
  }
  Enviar("AddAviso", {cAviso});
}

void ContextoTabla::SetErrorCriticoComposicion(const Value& cError) const {
  if (oTipado_) {
    oTipado_->SetErrorCriticoComposicion(cError);
    return;
  }
  Enviar("SetErrorCriticoComposicion", {cError});
}

bool ContextoTabla::TieneProgreso() const {
  if (oTipado_) return oTipado_->TieneProgreso();
  const Value r = Enviar("TieneProgreso", {});
  return r.IsLogical() && r.AsLogical();
}

bool ContextoTabla::InformarRegistroExaminado(long nRegistro) const {
  if (oTipado_) return oTipado_->InformarRegistroExaminado(Value(static_cast<std::int64_t>(nRegistro)));
  const Value r = Enviar("InformarRegistroExaminado", {Value(static_cast<std::int64_t>(nRegistro))});
  // Only a logical false reply gives false. A nil reply or an operation that is not answered
  // counts as true.
  return !(r.IsLogical() && !r.AsLogical());
}

void ContextoTabla::PushRegistroDetalle(const Value& hRegistro, long nIndice, long nTotal, const Value& hAnterior,
                                        const Value& hSiguiente) const {
  // The counts are turned into 64-bit values once, for both paths.
  const Value i(static_cast<std::int64_t>(nIndice));
  const Value t(static_cast<std::int64_t>(nTotal));
  if (oTipado_) {
    oTipado_->PushRegistroDetalle(hRegistro, i, t, hAnterior, hSiguiente);
    return;
  }
  Enviar("PushRegistroDetalle", {hRegistro, i, t, hAnterior, hSiguiente});
}

void ContextoTabla::PopRegistroDetalle() const {
  if (oTipado_) {
    oTipado_->PopRegistroDetalle();
    return;
  }
  Enviar("PopRegistroDetalle", {});
}

Value ContextoTabla::GetCursorRegistro() const {
  if (oTipado_) return Value(oTipado_->GetCursorRegistro());
  // It checks SetCursorRegistro, not GetCursorRegistro: a cursor is handed out only when it can be
  // put back, and a reply that is not a hash gives nil.
  if (!Responde("SetCursorRegistro")) return Value();
  const Value r = Enviar("GetCursorRegistro", {});
  return r.IsHash() ? r : Value();
}

void ContextoTabla::SetCursorRegistro(const Value& hCursor) const {
  if (oTipado_) {
    oTipado_->SetCursorRegistro(hCursor);
    return;
  }
  Enviar("SetCursorRegistro", {hCursor});
}

void ContextoTabla::PushVariablesLocales(const Value& hVariables) const {
  if (oTipado_) {
    oTipado_->PushVariablesLocales(hVariables);
    return;
  }
  Enviar("PushVariablesLocales", {hVariables});
}

void ContextoTabla::PopVariablesLocales() const {
  if (oTipado_) {
    oTipado_->PopVariablesLocales();
    return;
  }
  Enviar("PopVariablesLocales", {});
}

void ContextoTabla::ResetAcumuladores() const {
  if (oTipado_) {
    oTipado_->ResetAcumuladores();
    return;
  }
  Enviar("ResetAcumuladores", {});
}

void ContextoTabla::AcumularDetalle() const {
  if (oTipado_) {
    oTipado_->AcumularDetalle();
    return;
  }
  Enviar("AcumularDetalle", {});
}

void ContextoTabla::MarcarRegistroDetalleConsumido(long nIndice) const {
  const Value i(static_cast<std::int64_t>(nIndice));
  if (oTipado_) {
    oTipado_->MarcarRegistroDetalleConsumido(i);
    return;
  }
  Enviar("MarcarRegistroDetalleConsumido", {i});
}

Hash ContextoTabla::GetContinuacionTabla(const Value& cIdTabla) const {
  // The typed call takes the id as a text view, which is empty for an id that is not text.
  if (oTipado_) return oTipado_->GetContinuacionTabla(TextoDe(cIdTabla));
  const Value r = Enviar("GetContinuacionTabla", {cIdTabla});
  return r.IsHash() ? r.AsHash() : Hash();
}

void ContextoTabla::SetContinuacionTabla(const Value& cIdTabla, long nRegistro, long nLinea) const {
  const Value r(static_cast<std::int64_t>(nRegistro));
  const Value l(static_cast<std::int64_t>(nLinea));
  if (oTipado_) {
    oTipado_->SetContinuacionTabla(TextoDe(cIdTabla), r, l);
    return;
  }
  Enviar("SetContinuacionTabla", {cIdTabla, r, l});
}

void ContextoTabla::ClearContinuacionTabla(const Value& cIdTabla) const {
  if (oTipado_) {
    oTipado_->ClearContinuacionTabla(TextoDe(cIdTabla));
    return;
  }
  Enviar("ClearContinuacionTabla", {cIdTabla});
}

void ContextoTabla::ResetAcumuladoresSeleccionados(const Value& aNombres) const {
  if (oTipado_) {
    oTipado_->ResetAcumuladoresSeleccionados(aNombres);
    return;
  }
  Enviar("ResetAcumuladoresSeleccionados", {aNombres});
}

Hash ContextoTabla::GetEstadoTabla(const Value& cIdTabla) const {
  if (oTipado_) return oTipado_->GetEstadoTabla(TextoDe(cIdTabla));
  const Value r = Enviar("GetEstadoTabla", {cIdTabla});
  return r.IsHash() ? r.AsHash() : Hash();
}

void ContextoTabla::SetEstadoTabla(const Value& cIdTabla, long nSiguiente) const {
  const Value n(static_cast<std::int64_t>(nSiguiente));
  if (oTipado_) {
    oTipado_->SetEstadoTabla(TextoDe(cIdTabla), n);
    return;
  }
  Enviar("SetEstadoTabla", {cIdTabla, n});
}

bool ContextoTabla::RestaurarAcumuladoresTabla(const Value& cIdTabla) const {
  if (oTipado_) return oTipado_->RestaurarAcumuladoresTabla(TextoDe(cIdTabla));
  const Value r = Enviar("RestaurarAcumuladoresTabla", {cIdTabla});
  return r.IsLogical() && r.AsLogical();
}

Value ContextoTabla::CopiaAcumuladores() const {
  // The typed path clones the accumulators, so later accumulation does not change the copy.
  if (oTipado_) return Value(oTipado_->GetAcumuladores().Clone());
  // As with the cursor, a copy is made only when RestablecerAcumuladores can put it back.
  if (!Responde("RestablecerAcumuladores")) return Value();
  const Value r = Enviar("GetAcumuladores", {});
  // The returned hash is cloned so that it cannot share state with the context's own accumulators.
  return r.IsHash() ? Value(r.AsHash().Clone()) : Value();
}

void ContextoTabla::RestablecerAcumuladores(const Value& hCopia) const {
  if (oTipado_) {
    oTipado_->RestablecerAcumuladores(hCopia);
    return;
  }
  Enviar("RestablecerAcumuladores", {hCopia});
}

}  // namespace zr
