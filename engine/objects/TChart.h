// TChart.h - the chart object: data for an outside chart renderer.
//
// A chart evaluates a category and a value formula once per detail record and
// gives one point {"label", "value"} per record; a crosstab ("cChartKind"
// exactly "crosstab") evaluates row, column and cell formulas per record and
// sums the cells into a row-by-column matrix, with "Total" summary rows and
// columns for definitions that carry a level. The records are the rows of the
// first detail group the run's connector holds; each is entered as the
// context's current record around its formulas and left again afterwards,
// and the record that was current before the walk (its number, the count and
// its neighbours) is current again when the item is returned.
//
// The render item carries the result, the geometry and the chart spec
// "hChartSpec" (the member's hash itself); End gives the member a new empty
// hash rather than emptying the shared one, so a document a host keeps still
// holds its chart spec after the object has ended.
#pragma once

#include <memory>
#include <string_view>

#include "engine/objects/TObjectBase.h"

namespace zr {

class TChart : public TObjectBase {
 public:
  static std::shared_ptr<TChart> New(Object* oParent = nullptr);
  std::string_view ClassName() const override { return "TChart"; }

  Value cChartKind = Value("chart");
  Value hChartSpec = Value(Hash());
  Value cZr12SourceJson = Value("");

  TChart& Init(Object* oOwner) override;
  TChart* Create() override { return this; }
  // Empties the chart spec (a new hash: items already made keep theirs).
  void End() override;
  Hash Save() override;
  // Unlike the common keys, a missing own key resets its member.
  TChart& Load(const Value& hEntry) override;
  Value GenerarRenderizable(Object* oContext) override;

 protected:
  Value* Miembro(std::string_view cNombre) override;

 private:
  friend class TChartTestAccess;

  static Array DetailRecords(const Value& hData);
  Hash BuildChart(Object* oContext, const Array& aRecords);
  Hash BuildCrosstab(Object* oContext, const Array& aRecords);
  static std::string StringValue(const Value& xValor) { return ValorAString(xValor); }
  static Number NumberValue(const Value& xValor) { return ValorANumero(xValor); }
};

}  // namespace zr
