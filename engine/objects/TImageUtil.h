// TImageUtil.h - turns an image source into a base64 data URI.
//
// A source is the path of an image file, a data URI ("data:image/...;base64,")
// or the picture's bytes themselves. Resolver tries them in that order (the
// file search is skipped for kinds beginning with "datos") and always answers
// a hash {"mime", "dataUri", "error"}: "error" is "" on success and
// "Imagen no disponible" with empty "mime" and "dataUri" otherwise.
//
// Files are found relative to the current directory, with and without a
// "public" folder; only regular files are read, a name holding a NUL byte is
// never opened, and a file that exists but cannot be read is a failure, not an
// empty picture. A file larger than the size limit (`SetMaxBytesFichero`,
// 50 MB unless set) is not read: the error result then says so in "error".
// A file is encoded while it is read, into one text sized for the whole data
// URI, so memory holds about 1.4 times the file; memory that cannot be had
// while reading or encoding gives the error result, never an exception.
// The resolver holds nothing but its limit: a new one may serve each image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TImageUtil : public Object {
 public:
  static std::shared_ptr<TImageUtil> New();
  std::string_view ClassName() const override { return "TImageUtil"; }

  // Image files larger than this many bytes are not read.
  static constexpr std::uint64_t kMaxBytesFicheroDefecto = 50ull * 1024 * 1024;

  // The resolver result for a source value and a source kind.
  Hash Resolver(const Value& source, const Value& sourceType) const;
  TImageUtil& SetMaxBytesFichero(std::uint64_t nBytes);
  std::uint64_t GetMaxBytesFichero() const { return nMaxBytesFichero_; }

 private:
  friend class TImageUtilTestAccess;

  // A data URI for content whose MIME type is given or detected; the error
  // result when no type is known.
  static Hash DesdeContenido(std::string_view content, std::string_view name, std::string_view mime);
  // How reading one image file went.
  enum class Lectura { kLeido, kVacio, kIlegible, kGrande };
  struct Fichero {
    Lectura eLectura;
    Hash hResultado;  // the resolver result when read (an empty file included)
  };
  // The file at cPath encoded while it is read; its name gives the type
  // when its first bytes do not.
  Fichero DesdeFichero(const std::string& cPath) const;
  // Resolver, with any exception left to it.
  Hash ResolverFuente(const Value& source, const Value& sourceType) const;
  // The error result for a file larger than the limit.
  Hash ErrorTamano() const;
  static std::string DetectarMime(std::string_view content, std::string_view name);
  // The path of the first candidate file that exists or reads non-empty; "".
  static std::string ResolverRuta(const Value& source);
  static Hash Error();
  struct DataUri {
    std::string mime;
    std::string payload;
  };
  static std::optional<DataUri> DataUriImagen(std::string_view text);
  static std::optional<std::string> DecodeBase64Estricto(std::string_view text);
  static bool EsMimeImagenValido(std::string_view mime);
  static std::string ValorAString(const Value& value);
  static std::string PathPublicSinPrefijo(std::string_view path);
  static std::string NormalizarSeparadores(const Value& path);

  std::uint64_t nMaxBytesFichero_ = kMaxBytesFicheroDefecto;
};

}  // namespace zr
