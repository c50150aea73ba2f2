// TPlantilla.h - the template loader: turns a template file or a decoded
// template hash into one loaded TDocument and answers what the facade and the
// run engines ask of it (objects, variable definitions, label layout, page
// geometry, the raw template hash).
//
// Two modes: in path mode (`New(path)`) `Create` reads the file, skipping one
// leading UTF-8 byte-order mark and one trailing 0x1A, and decodes the first
// JSON value in it, so a trailer after the template object does no harm; in
// content mode (`New()`, `SetData(hash)`) the caller's hash is used. A hash
// whose "aObjects" is not an array is a template of the older layout
// ("nombre", "pagina", "objetos") and is converted before it is loaded.
//
// Ownership: the loader owns its document and ends it in `End`; the objects
// that `GetObjetos` hands out belong to the document and are never ended by
// callers. `GetData` returns the template hash as it came (a legacy template
// in its legacy layout), never normalised.
//
// A template file larger than the size limit (`SetMaxBytesFichero`, 256 MB
// unless set) is not read, and memory that cannot be had while a file is
// read or decoded gives up the file: both read as an unreadable file.
//
// What a caller may assume: nothing fails. A missing, empty, unreadable or
// undecodable file, or content of the wrong kind, gives an empty 210 x 297 mm
// report document; before `Create` and after `End` every query gives its
// default.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/templates/TDocument.h"
#include "engine/values/Value.h"

namespace zr {

class TPlantilla : public Object {
 public:
  // `cRuta`: the template file; anything but a text means content mode.
  static std::shared_ptr<TPlantilla> New(const Value& cRuta = Value());
  TPlantilla();
  ~TPlantilla() override;

  std::string_view ClassName() const override { return "TPlantilla"; }

  // Template files larger than this many bytes are not read: room for three
  // embedded images at the image objects' own limit (a 50 MB file is about
  // 67 MB as a data URI) and the rest of a template. Not more, since
  // decoding holds the text and the values made from it at once.
  static constexpr std::uint64_t kMaxBytesFicheroDefecto = 256ull * 1024 * 1024;
  // A setting of the C++ interface only: Send does not answer it. Init keeps it.
  TPlantilla& SetMaxBytesFichero(std::uint64_t nBytes);
  std::uint64_t GetMaxBytesFichero() const { return nMaxBytesFichero_; }

  // Answers every public operation below by name.
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TPlantilla& Init(const Value& cRuta = Value());
  // Reads the file in path mode, then builds and loads the document (ending
  // the document of an earlier Create).
  TPlantilla* Create();
  void End();
  TPlantilla& SetRuta(const Value& cRuta);
  // Keeps the hash itself (anything else: a new empty hash).
  TPlantilla& SetData(const Value& hPlantilla);

  // A new page geometry hash: "ancho", "alto", "modoAlto", "altoDiseno",
  // "margenInferiorContinuo", "unidad".
  Hash GetPagina() const;
  // The document's live object list, or a new empty array.
  Array GetObjetos() const;
  Hash GetUserVars() const;
  Hash GetAcumVars() const;
  bool IsLabelDocument() const;
  Hash GetLabelLayout() const;
  // `hPlantilla` itself.
  Hash GetData() const;

  Hash hPlantilla;
  std::shared_ptr<TDocument> oDocumento;
  std::string cRuta;

 private:
  // The template hash of the file, or an empty hash; the read is bounded by
  // nBytesMax.
  static Hash CargarJson(const Value& cFichero, std::uint64_t nBytesMax);
  // CargarJson, with any exception left to it.
  static Hash LeerJson(const std::string& cPath, std::uint64_t nBytesMax);
  static Hash NormalizarDocumento(const Value& hDocumento);
  static Hash DefaultLabelLayout();
  static Value HGet(const Value& h, std::string_view cClave, const Value& xDefecto = Value());
  static Array HashKeys(const Value& h);
  static std::string ValueString(const Value& x);
  static Number ValueNumber(const Value& x);

  std::uint64_t nMaxBytesFichero_ = kMaxBytesFicheroDefecto;
};

}  // namespace zr
