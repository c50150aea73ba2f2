// TImageUtil.cpp - image sources to data URIs: file search, data URIs, raw bytes.
#include "engine/objects/TImageUtil.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Every resolver answer takes this shape, with all three keys always present.
Hash Result(std::string mime, std::string dataUri, std::string error) {
  Hash h;
  h.Reserve(3);
  h.Set("mime", std::move(mime));
  h.Set("dataUri", std::move(dataUri));
  h.Set("error", std::move(error));
  return h;
}

// Unchanged where the native separator is already '/'.
std::string SlashesToSeparator(std::string s) {
  for (char& c : s) {
    if (c == '/') c = kPathSeparator;
  }
  return s;
}

std::string BackslashesToSlashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Only the standard alphabet; '=' is handled apart, and '-' and '_' are rejected.
bool IsBase64Data(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A readable regular file that holds at least one byte; reading stops at
// the first piece.
bool ReadsNonEmpty(const std::string& path) {
  // The size callback accepts any size; the piece callback returns false to stop after the first
  // piece. An empty or unreadable file gives false.
  bool lBytes = false;
  ReadRegularFileInPieces(
      path, std::numeric_limits<std::uint64_t>::max(), [](std::uint64_t) { return true; },
      [&lBytes](std::string_view piece) {
        lBytes = !piece.empty();
        return false;
      });
  return lBytes;
}

// The longest signature DetectarMime looks at ("RIFF", a size, "WEBP").
constexpr std::size_t kBytesFirma = 12;

}  // namespace

std::shared_ptr<TImageUtil> TImageUtil::New() { return std::make_shared<TImageUtil>(); }

Hash TImageUtil::Error() { return Result("", "", "Imagen no disponible"); }

// Text is returned untrimmed; other values are trimmed, and nil becomes "".
std::string TImageUtil::ValorAString(const Value& value) {
  if (value.IsNil()) return "";
  if (value.IsText()) return value.AsText();
  return std::string(Trim(GenericText(value)));
}

std::string TImageUtil::NormalizarSeparadores(const Value& path) {
  return BackslashesToSlashes(ValorAString(path));
}

// The prefix match ignores case after backslashes become slashes: "Public\img\a.png" gives
// "img/a.png", and anything else gives "".
std::string TImageUtil::PathPublicSinPrefijo(std::string_view path) {
  const std::string p = BackslashesToSlashes(std::string(path));
  if (p.size() < 7 || Lower(std::string_view(p).substr(0, 7)) != "public/") return "";
  return p.substr(7);
}

TImageUtil& TImageUtil::SetMaxBytesFichero(std::uint64_t nBytes) {
  nMaxBytesFichero_ = nBytes;
  return *this;
}

Hash TImageUtil::ErrorTamano() const {
  return Result("", "", "Imagen no disponible: el fichero pasa de " +
                            WholeNumberText(static_cast<double>(nMaxBytesFichero_)) + " bytes");
}

// Only memory and length failures are turned into the error result; other exceptions pass through.
Hash TImageUtil::Resolver(const Value& source, const Value& sourceType) const {
  // A picture for which memory cannot be had is no picture: the failed
  // allocation ends here, its buffers already released, like any failure.
  try {
    return ResolverFuente(source, sourceType);
  } catch (const std::bad_alloc&) {
    return Error();
  } catch (const std::length_error&) {
    return Error();
  }
}

Hash TImageUtil::ResolverFuente(const Value& source, const Value& sourceType) const {
  // A non-text or empty source fails before any file is looked at.
  if (!source.IsText() || source.AsText().empty()) return Error();
  const std::string& cSource = source.AsText();
  const std::string cKind = Lower(Trim(ValorAString(sourceType)));

  if (!TextEqualNonExact(cKind, "datos")) {
    const std::string cPath = ResolverRuta(source);
    // Once a candidate path is found, its read alone decides, and no other source form is tried.
    if (!cPath.empty()) {
      Fichero f = DesdeFichero(cPath);
      if (f.eLectura == Lectura::kGrande) return ErrorTamano();
      // A file that was found but cannot be read is no picture; an empty one
      // is an empty picture.
      if (f.eLectura == Lectura::kIlegible) return Error();
      return std::move(f.hResultado);
    }
    // The raw name and its native-separator form are also read directly. Only a fully read file is
    // taken here; an empty or unreadable one falls through to the data URI step.
    for (const std::string& cNombre : {cSource, SlashesToSeparator(cSource)}) {
      Fichero f = DesdeFichero(cNombre);
      if (f.eLectura == Lectura::kGrande) return ErrorTamano();
      if (f.eLectura == Lectura::kLeido) return std::move(f.hResultado);
    }
  }

  // A data URI whose payload fails strict decoding falls through to the raw-bytes step, where its
  // text is treated as the bytes.
  if (auto uri = DataUriImagen(cSource)) {
    if (auto bytes = DecodeBase64Estricto(uri->payload)) return DesdeContenido(*bytes, "", Lower(uri->mime));
  }
  // With no name, the type can come only from a byte signature.
  return DesdeContenido(cSource, "", "");
}

// For "public/img/a.png", with '/' as separator, the candidates are that path,
// "public/public/img/a.png", "img/a.png" and "public/img/a.png", tried in that order.
std::string TImageUtil::ResolverRuta(const Value& source) {
  const std::string p(Trim(ValorAString(source)));
  // Names that are empty after trimming, or that hold NUL, CR or LF, are never searched.
  if (p.empty() || p.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return "";

  const std::string cPublic = std::string("public") + kPathSeparator;
  std::array<std::string, 4> aCandidates;
  std::size_t n = 0;
  aCandidates[n++] = p;
  aCandidates[n++] = cPublic + p;
  if (Lower(BackslashesToSlashes(p)).starts_with("public/")) {
    const std::string cRest = PathPublicSinPrefijo(p);
    aCandidates[n++] = cRest;
    aCandidates[n++] = cPublic + cRest;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& c = aCandidates[i];
    const std::string cNative = SlashesToSeparator(c);
    if (FileExists(c)) return c;
    if (FileExists(cNative)) return cNative;
    if (ReadsNonEmpty(c)) return c;
    if (ReadsNonEmpty(cNative)) return cNative;
  }
  return "";
}

// The 13 reserved characters are "data:" (5) plus ";base64," (8).
Hash TImageUtil::DesdeContenido(std::string_view content, std::string_view name, std::string_view mime) {
  std::string cMime(mime);
  if (cMime.empty()) cMime = DetectarMime(content, name);
  if (cMime.empty()) return Error();
  std::string cUri;
  cUri.reserve(13 + cMime.size() + Base64EncodedSize(content.size()));
  cUri.append("data:").append(cMime).append(";base64,");
  Base64EncodeAppend(content, cUri);
  return Result(std::move(cMime), std::move(cUri), "");
}

TImageUtil::Fichero TImageUtil::DesdeFichero(const std::string& cPath) const {
  std::string cCabeza;  // the first bytes, kept until the type is known
  std::string cMime;
  std::string cUri;
  std::string cResto;  // the bytes of a group of three not yet complete
  std::uint64_t nTamano = 0;
  bool lSinTipo = false;
  // Encodes whole groups of three; a piece may end inside one.
  const auto codificar = [&](std::string_view b) {
    if (!cResto.empty()) {
      const std::size_t n = std::min(3 - cResto.size(), b.size());
      cResto.append(b.substr(0, n));
      b.remove_prefix(n);
      if (cResto.size() < 3) return;
      Base64EncodeAppend(cResto, cUri);
      cResto.clear();
    }
    const std::size_t nEnteros = b.size() - b.size() % 3;
    Base64EncodeAppend(b.substr(0, nEnteros), cUri);
    cResto.assign(b.substr(nEnteros));
  };
  // Once the first bytes are at hand: the type, and the text sized for the
  // whole data URI.
  const auto empezar = [&] {
    cMime = DetectarMime(cCabeza, cPath);
    if (cMime.empty()) return false;
    // The larger of the reported size and the bytes at hand is used, so the reserve still covers
    // the head if no size was reported.
    const std::uint64_t nBytes = std::max<std::uint64_t>(nTamano, cCabeza.size());
    cUri.reserve(13 + cMime.size() + Base64EncodedSize(static_cast<std::size_t>(nBytes)));
    cUri.append("data:").append(cMime).append(";base64,");
    codificar(cCabeza);
    // Swapping with an empty string releases the head's memory before the rest is read.
    std::string().swap(cCabeza);
    return true;
  };
  const PieceRead eLeido = ReadRegularFileInPieces(
      cPath, nMaxBytesFichero_,
      [&nTamano](std::uint64_t n) {
        nTamano = n;
        return true;
      },
      [&](std::string_view b) {
        if (!cMime.empty()) {
          codificar(b);
          return true;
        }
        cCabeza.append(b);
        if (cCabeza.size() < kBytesFirma) return true;
        lSinTipo = !empezar();
        return !lSinTipo;  // a file of no known type is read no further
      });
  // Size and read failures are checked before the type, so they win over a missing type.
  if (eLeido == PieceRead::kTooLarge) return {Lectura::kGrande, Hash()};
  if (eLeido == PieceRead::kFailed) return {Lectura::kIlegible, Hash()};
  // A file of 12 or more bytes with no known type is a read file with the error result, so the
  // search ends there.
  if (lSinTipo) return {Lectura::kLeido, Error()};
  if (cMime.empty()) {
    // Shorter than a signature: the whole file is at hand.
    const Lectura e = cCabeza.empty() ? Lectura::kVacio : Lectura::kLeido;
    return {e, DesdeContenido(cCabeza, cPath, "")};
  }
  // The last one or two bytes are encoded with padding.
  if (!cResto.empty()) Base64EncodeAppend(cResto, cUri);
  return {Lectura::kLeido, Result(std::move(cMime), std::move(cUri), "")};
}

// Signatures come before the name. The extension is whatever follows the last dot, so "IMG.JPG"
// gives "image/jpeg" but "dir.v2/foto" gives "".
std::string TImageUtil::DetectarMime(std::string_view content, std::string_view name) {
  if (StartsWith(content, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (StartsWith(content, "\xFF\xD8\xFF")) return "image/jpeg";
  if (StartsWith(content, "GIF87a") || StartsWith(content, "GIF89a")) return "image/gif";
  if (content.size() >= 12 && content.substr(0, 4) == "RIFF" && content.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  const std::string cName = Lower(BackslashesToSlashes(std::string(name)));
  const std::size_t dot = cName.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string_view cExt = std::string_view(cName).substr(dot + 1);
  if (cExt == "png") return "image/png";
  if (cExt == "jpg" || cExt == "jpeg") return "image/jpeg";
  if (cExt == "gif") return "image/gif";
  if (cExt == "webp") return "image/webp";
  return "";
}

std::optional<TImageUtil::DataUri> TImageUtil::DataUriImagen(std::string_view text) {
  // The prefix match ignores case. For "data:image/png;base64,AAAA", p is 14, so the mime is
  // "image/png" and the payload is "AAAA". Parameters before ";base64," make the mime invalid.
  if (text.size() < 11 || Lower(text.substr(0, 11)) != "data:image/") return std::nullopt;
  const std::size_t p = Upper(text).find(";BASE64,");
  if (p == std::string::npos) return std::nullopt;
  DataUri uri{std::string(text.substr(5, p - 5)), std::string(text.substr(p + 8))};
  if (!EsMimeImagenValido(uri.mime) || uri.payload.empty()) return std::nullopt;
  return uri;
}

// Needs "image/" followed by at least one lowercase letter, digit, '+', '-' or '.', so "image/"
// alone fails.
bool TImageUtil::EsMimeImagenValido(std::string_view mime) {
  const std::string m = Lower(mime);
  if (m.size() <= 6 || m.substr(0, 6) != "image/") return false;
  for (std::size_t i = 6; i < m.size(); ++i) {
    const char c = m[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> TImageUtil::DecodeBase64Estricto(std::string_view text) {
  // Lengths of 2 or 3 mod 4 pass without padding. "QQ==" passes, while "Q=Q=" fails because data
  // follows a '='.
  if (text.empty() || text.size() % 4 == 1) return std::nullopt;
  int nPads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 2 < text.size()) return std::nullopt;  // only in the last two places
      ++nPads;
    } else if (!IsBase64Data(c) || nPads > 0) {
      return std::nullopt;
    }
  }
  if (nPads > 2) return std::nullopt;
  return Base64Decode(text);
}

}  // namespace zr
