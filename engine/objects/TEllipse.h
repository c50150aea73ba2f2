// TEllipse.h - a box drawn as an ellipse.
//
// An ellipse has no keys of its own. Its "elipse" item is the rectangle's 29
// keys in the same order with "redondeo" always 50, whatever `nRounded`
// holds. Defaults: a 50 x 30 mm box at (20, 20) with `nRounded` 50.
#pragma once

#include <memory>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TEllipse : public TObjectBase {
 public:
  static std::shared_ptr<TEllipse> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TEllipse"; }

  TEllipse& Init(Object* oOwner) override;
  TEllipse* Create() override;
  void End() override;
  Value GenerarRenderizable(Object* oContext) override;
};

}  // namespace zr
