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
// empty picture. The resolver holds no state: a new one may serve each image.
#pragma once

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

  // The resolver result for a source value and a source kind.
  Hash Resolver(const Value& source, const Value& sourceType) const;

 private:
  friend class TImageUtilTestAccess;

  // A data URI for content whose MIME type is given or detected; the error
  // result when no type is known.
  static Hash DesdeContenido(std::string_view content, std::string_view name, std::string_view mime);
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
};

}  // namespace zr
