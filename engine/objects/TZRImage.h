// TZRImage.h - the image object: one picture placed on the page.
//
// `cSource` is a formula whose value names an image file, holds a data URI or
// is the picture's bytes; each composition evaluates it through the execution
// context and hands the value to a new TImageUtil. The render item ("tipo"
// "imagen", 29 keys) carries the picture as a base64 data URI with its MIME
// type, or empty ones with "error" "Imagen no disponible"; a missing picture
// never warns. Members hold what the template gave, like the base's; an image
// has no border unless its entry switches one on.
#pragma once

#include <memory>
#include <string_view>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TZRImage : public TObjectBase {
 public:
  static std::shared_ptr<TZRImage> New(Object* oParent = nullptr);
  std::string_view ClassName() const override { return "TZRImage"; }

  Value cSource = Value("RUTA_LOGO");
  Value cSourceType = Value("auto");
  Value lKeepRatio = Value(true);
  Value cFit = Value("contain");

  TZRImage& Init(Object* oOwner) override;
  TZRImage* Create() override { return this; }
  void End() override;
  // The base's 46 keys, then "cSource", "cSourceType", "lKeepRatio", "cFit".
  Hash Save() override;
  TZRImage& Load(const Value& hEntry) override;
  Value GenerarRenderizable(Object* oContext) override;

 protected:
  Value* Miembro(std::string_view cNombre) override;

 private:
  static Value HashValueOrDefault(const Value& hHash, std::string_view cKey, const Value& xDefault);
};

}  // namespace zr
