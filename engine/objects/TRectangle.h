// TRectangle.h - a box with border, fill, rounding and shadow.
//
// A rectangle has no keys of its own: it loads and saves the common keys of
// TObjectBase and keeps the base's defaults (a 0 x 0 box at (0, 0), all four
// borders, white fill). It composes one 29-key "rectangulo" item whose
// colours follow the non-strict colour rule and whose other values are the
// members as held.
//
// The table derives from it and asks for its box with the qualified call
// TRectangle::GenerarRenderizable(oContext), which involves no virtual hop.
#pragma once

#include <memory>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TRectangle : public TObjectBase {
 public:
  static std::shared_ptr<TRectangle> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TRectangle"; }

  TRectangle& Init(Object* oOwner) override;
  TRectangle* Create() override;
  void End() override;
  // Nil when the object is not visible (the reason is in the context).
  Value GenerarRenderizable(Object* oContext) override;
};

}  // namespace zr
