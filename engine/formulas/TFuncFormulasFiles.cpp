// TFuncFormulasFiles.cpp - LoadFile and hb_MemoRead: the contents of a file a
// formula names, looked for under the name itself and then in the "public"
// sub-folder of the current directory. Opening the named file is the job of
// these functions; a name holding a NUL byte is refused (the file opened must
// be the file named) and a directory is no file. A file above the size limit
// is never read: it gives the default, as a missing file does.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

// The first candidate that names an existing regular file, or "" for none.
std::string TFuncFormulas::ResolverRutaFichero(const Value& path) {
  std::string text = ValorAString(path);
  std::string_view t = Trim(text);
  if (t.empty() || t.find('\0') != std::string_view::npos) return std::string();
  std::string candidates[3];
  std::size_t count = 0;
  candidates[count++] = std::string(t);
  candidates[count++] = std::string("public") + kPathSeparator + std::string(t);
  if (t.size() >= 7 && zr::Lower(t.substr(0, 7)) == "public/")
    candidates[count++] = std::string("public") + kPathSeparator + std::string(t.substr(7));
  for (std::size_t i = 0; i < count; ++i) {
    std::string& c = candidates[i];
    std::replace(c.begin(), c.end(), '/', kPathSeparator);
    if (FileExists(c)) return c;
  }
  return std::string();
}

TFuncFormulas& TFuncFormulas::SetMaxBytesFichero(std::uint64_t nBytes) {
  nMaxBytesFichero_ = nBytes;
  return *this;
}

Value TFuncFormulas::LeerFichero(const Value& path, const Value& def) {
  std::string file = ResolverRutaFichero(path);
  if (file.empty()) return ValorAString(def);
  std::string bytes;
  switch (ReadRegularFileUpTo(file, nMaxBytesFichero_, bytes)) {
    case PieceRead::kDone: return Value(std::move(bytes));  // bytes unchanged
    case PieceRead::kTooLarge: return ValorAString(def);    // or no memory to hold it
    case PieceRead::kFailed: break;
  }
  return Value(std::string());  // a file that cannot be read
}

Value TFuncFormulas::LoadFile(const Value& path, const Value& def) { return LeerFichero(path, def); }

Value TFuncFormulas::hb_MemoRead(const Value& path) { return LeerFichero(path, Value(std::string())); }

}  // namespace zr
