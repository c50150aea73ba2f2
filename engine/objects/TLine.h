// TLine.h - a straight line of a report template.
//
// A line is a report object (TObjectBase) with two keys of its own after the
// common ones, "cOrientation" and "cLineStyle", held as loaded and passed to
// its render item unchanged. It composes one 19-key "linea" item whose
// "color" always is "#" and six lower-case hex digits (strict colour rule);
// the shadow colour follows the non-strict rule. Defaults differ from the
// base: a 50 x 1 mm line at (20, 20), transparent fill, borders off.
#pragma once

#include <memory>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TLine : public TObjectBase {
 public:
  static std::shared_ptr<TLine> New(Object* oParent = nullptr);

  std::string_view ClassName() const override { return "TLine"; }

  Value cOrientation = Value("horizontal");
  Value cLineStyle = Value("solid");

  TLine& Init(Object* oOwner) override;
  TLine* Create() override;
  void End() override;
  // The common keys, then "cOrientation" and "cLineStyle".
  Hash Save() override;
  TLine& Load(const Value& hEntry) override;
  Value GenerarRenderizable(Object* oContext) override;

 protected:
  Value* Miembro(std::string_view cNombre) override;
};

}  // namespace zr
