/*
 * Tests for TDocument, the template document. Most tests build a document with New, Create and
 * Load through Loaded, from hashes and arrays made with H and A, and then check its members or
 * query results against expected Values. Most tests loop over a table of cases and print the input
 * with test::Expr when a case fails. The tests cover paper inference, coercion of scalar keys,
 * variable and layer normalisation, label layout, lifecycle flags, Save output against JSON
 * fixtures and a TSV oracle, and child objects, including objects that outlive their document.
 * FixedClock pins the local time so the timestamps are predictable.
 */
#include "engine/templates/TDocument.h"

#include "engine/objects/TObjectBase.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JsonFlatten.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using test::A;
using test::H;

// Create runs before Load, the order every test here uses. The shared_ptr lets a test destroy the
// document early with reset.
std::shared_ptr<TDocument> Loaded(const Value& h) {
  auto d = TDocument::New();
  d->Create();
  d->Load(h);
  return d;
}

// The clock every timestamp of these tests reads: 2026-12-13 15:52:07.
class FixedClock {
 public:
  // Pins local now for the fixture's lifetime as a julian day plus milliseconds since midnight:
  // (15*3600 + 52*60 + 7) * 1000 = 57127000.
  FixedClock() { FixLocalNow(Timestamp{Date::FromYMD(2026, 12, 13).julian, (15 * 3600 + 52 * 60 + 7) * 1000}); }
  // Unpins on destruction so later tests read the real clock. Construct it before New, because New
  // stamps tModifiedAt.
  ~FixedClock() { UnfixLocalNow(); }
};

TEST(TDocumentTest, PaperFormatAndOrientationAreInferredOnlyWhenMissing) {
  struct Case {
    Value tpl;
    std::string format;
    std::string orientation;
  };
  // cPaperFormat given as "" or null gives custom even for an a4 size. An unknown orientation such
  // as "sideways" gives portrait even for a landscape size.
  const Case cases[] = {
      {H({{"nPaperWidth", 297}, {"nPaperHeight", 210}}), "a4", "landscape"},
      {H({{"nPaperWidth", Value::Num(210.005, 3)}, {"nPaperHeight", 297}}), "a4", "portrait"},
      {H({{"nPaperWidth", Value::Num(210.02, 2)}, {"nPaperHeight", 297}}), "custom", "portrait"},
      {H({{"nPaperWidth", 100}, {"nPaperHeight", 100}}), "custom", "portrait"},
      {H({{"nPaperWidth", 210}, {"nPaperHeight", 148}}), "a5", "landscape"},
      {H({{"nPaperWidth", Value::Num(215.9, 1)}, {"nPaperHeight", Value::Num(279.4, 1)}}), "letter", "portrait"},
      {H({{"nPaperWidth", 80}, {"nPaperHeight", 200}}), "ticket-80", "portrait"},
      {H({{"nPaperWidth", 200}, {"nPaperHeight", 58}}), "ticket-58", "landscape"},
      // The size is read with the number form, a missing side keeps the current one.
      {H({{"nPaperWidth", "148,0"}, {"nPaperHeight", "210"}}), "a5", "portrait"},
      {H({{"nPaperWidth", 420}}), "custom", "landscape"},
      {H({}), "a4", "portrait"},
      // Given keys win over the size, normalised.
      {H({{"cPaperFormat", " A5 "}, {"nPaperWidth", 297}, {"nPaperHeight", 210}}), "a5", "landscape"},
      {H({{"cPaperFormat", "B4"}}), "b4", "portrait"},
      {H({{"cPaperFormat", ""}, {"nPaperWidth", 210}, {"nPaperHeight", 297}}), "custom", "portrait"},
      {H({{"cPaperFormat", Value()}}), "custom", "portrait"},
      {H({{"cPaperOrientation", " LandScape"}}), "a4", "landscape"},
      {H({{"cPaperOrientation", "sideways"}, {"nPaperWidth", 297}, {"nPaperHeight", 210}}), "a4", "portrait"},
  };
  // Each case loads into a fresh document, so no case inherits paper state from another.
  for (const Case& c : cases) {
    auto d = Loaded(c.tpl);
    EXPECT_EQ(d->cPaperFormat, c.format) << test::Expr(c.tpl);
    EXPECT_EQ(d->cPaperOrientation, c.orientation) << test::Expr(c.tpl);
  }
}

// Each case pairs a template with an accessor that reads one member as a Value, so cases for
// different members share one table.
TEST(TDocumentTest, ScalarKeysAreCoercedAndClamped) {
  struct Case {
    Value tpl;
    std::function<Value(const TDocument&)> member;
    Value expected;
  };
  const auto kind = [](const TDocument& d) { return Value(d.cDocumentKind); };
  const auto mode = [](const TDocument& d) { return Value(d.cPaperHeightMode); };
  const auto grid = [](const TDocument& d) { return Value(d.lShowGrid); };
  const auto name = [](const TDocument& d) { return Value(d.cTemplateName); };
  // Unknown kinds fall back to "report" and unknown height modes to "fixed". nDesignHeight is
  // raised to at least 1.0 and the bottom margin to at least 0. true as a size gives 1 and an
  // array gives 0. lShowGrid accepts "si" or "yes" in any case with spaces trimmed, and any other
  // text is false. A non-zero number is true. cTemplateName writes numbers with their decimals, so
  // 2.5 with 2 decimals gives "2.50". true gives "1", and false, null or an array give "".
  // cFileName lands in cCurrentFileName.
  const Case cases[] = {
      {H({{"cDocumentKind", "LABEL"}}), kind, Value("label")},
      {H({{"cDocumentKind", " label "}}), kind, Value("label")},
      {H({{"cDocumentKind", "sheet"}}), kind, Value("report")},
      {H({{"cPaperHeightMode", " Content"}}), mode, Value("content")},
      {H({{"cPaperHeightMode", "auto"}}), mode, Value("fixed")},
      {H({{"nDesignHeight", 0}}), [](const TDocument& d) { return Value(d.nDesignHeight); }, Value::Num(1.0, 1)},
      {H({{"nDesignHeight", "180,25"}}), [](const TDocument& d) { return Value(d.nDesignHeight); },
       Value::Num(180.25, 2)},
      {H({{"nContinuousBottomMargin", -3}}), [](const TDocument& d) { return Value(d.nContinuousBottomMargin); },
       Value::Num(0.0, 1)},
      {H({{"nPaperWidth", "148,5"}}), [](const TDocument& d) { return Value(d.nPaperWidth); }, Value::Num(148.5, 1)},
      {H({{"nPaperWidth", true}}), [](const TDocument& d) { return Value(d.nPaperWidth); }, Value(1)},
      {H({{"nPaperHeight", A({1})}}), [](const TDocument& d) { return Value(d.nPaperHeight); }, Value(0)},
      // A size that is no finite number counts as absent.
      {H({{"nPaperHeight", Value::Num(-HUGE_VAL)}}), [](const TDocument& d) { return Value(d.nPaperHeight); },
       Value(297)},
      {H({{"nDesignHeight", Value::Num(HUGE_VAL)}}), [](const TDocument& d) { return Value(d.nDesignHeight); },
       Value(250)},
      {H({{"lShowGrid", "no"}}), grid, Value(false)},
      {H({{"lShowGrid", "Si"}}), grid, Value(true)},
      {H({{"lShowGrid", " YES "}}), grid, Value(true)},
      {H({{"lShowGrid", ""}}), grid, Value(false)},
      {H({{"lShowGrid", 2}}), grid, Value(true)},
      {H({{"lShowGrid", 0}}), grid, Value(false)},
      {H({{"lShowGrid", Value()}}), grid, Value(false)},
      {H({{"lShowGrid", "false"}}), grid, Value(false)},
      {H({{"cTemplateName", 12}}), name, Value("12")},
      {H({{"cTemplateName", Value::Num(2.5, 2)}}), name, Value("2.50")},
      {H({{"cTemplateName", true}}), name, Value("1")},
      {H({{"cTemplateName", false}}), name, Value("")},
      {H({{"cTemplateName", Value()}}), name, Value("")},
      {H({{"cTemplateName", A({1})}}), name, Value("")},
      {H({{"cFileName", "a.lbl"}}), [](const TDocument& d) { return Value(d.cCurrentFileName); }, Value("a.lbl")},
  };
  // Loaded returns a temporary document that lives only for the comparison.
  for (const Case& c : cases) EXPECT_EQ(c.member(*Loaded(c.tpl)), c.expected) << test::Expr(c.tpl);
}

TEST(TDocumentTest, MissingKeysKeepTheCurrentValueUnlessTheyHaveAFixedDefault) {
  // Every key here differs from the defaults, so the second load shows which keys keep their value
  // and which are reset.
  auto d = Loaded(H({{"cTemplateName", "Factura"},
                     {"cTemplateId", "F1"},
                     {"cDocumentKind", "label"},
                     {"cPaperHeightMode", "content"},
                     {"nPaperWidth", 100},
                     {"nDesignHeight", 80},
                     {"lShowGrid", false},
                     {"hImportMetadata", H({{"origen", "x"}})}}));
  // Name, id, width, design height and grid are kept. Kind, height mode and import metadata go
  // back to defaults, and the format is inferred again from the kept size.
  d->Load(Value(Hash()));
  EXPECT_EQ(d->cTemplateName, "Factura");
  EXPECT_EQ(d->cTemplateId, "F1");
  EXPECT_EQ(Value(d->nPaperWidth), Value(100));
  EXPECT_EQ(Value(d->nDesignHeight), Value(80));
  EXPECT_FALSE(d->lShowGrid);
  EXPECT_EQ(d->cPaperFormat, "custom");  // inferred from the kept 100 x 297
  EXPECT_EQ(d->cDocumentKind, "report");
  EXPECT_EQ(d->cPaperHeightMode, "fixed");
  EXPECT_TRUE(d->hImportMetadata.Empty());

  // A non-hash loads as an empty hash; hImportMetadata is taken as it is.
  const Value meta = H({{"a", A({1, "b"})}});
  d->Load(H({{"hImportMetadata", meta}}));
  // SameAs expects the very hash given, not an equal copy.
  EXPECT_TRUE(d->hImportMetadata.SameAs(meta.AsHash()));
  // A string template loads like an empty hash: the name survives and the metadata is cleared.
  d->Load(Value("not a template"));
  EXPECT_EQ(d->cTemplateName, "Factura");
  EXPECT_TRUE(d->hImportMetadata.Empty());
}

// hUserVars is read in preference to UserVar. When hUserVars is present, even as null, UserVar is
// ignored, as the second case shows.
TEST(TDocumentTest, VariableDefinitions) {
  struct Case {
    Value tpl;
    Value users;
  };
  // The normalised definition shape: a missing tipo becomes "texto".
  const Value total = H({{"TOTAL", H({{"tipo", "texto"}, {"formula", "A+B"}})}});
  // A definition that is no hash, such as "A+B", gives an empty formula. Blank names and an array
  // in place of a hash give no variables. A numeric formula such as 2 becomes the text "2".
  const Case cases[] = {
      {H({{"UserVar", H({{"TOTAL", H({{"formula", "A+B"}})}})}}), total},
      {H({{"hUserVars", Value()}, {"UserVar", H({{"TOTAL", H({{"formula", "A+B"}})}})}}), H({})},
      {H({{"hUserVars", total}, {"UserVar", H({{"OTRA", H({})}})}}), total},
      {H({{"hUserVars", H({{"X", "A+B"}})}}), H({{"X", H({{"tipo", "texto"}, {"formula", ""}})}})},
      {H({{"hUserVars", H({{"   ", H({{"formula", "1"}})}})}}), H({})},
      {H({{"hUserVars", A({H({{"formula", "1"}})})}}), H({})},
      // Names are trimmed; the later of two equal names wins at the earlier position.
      {H({{"hUserVars", H({{" A ", H({{"formula", "1"}})},
                            {"B", H({{"tipo", "numero"}, {"formula", 2}})},
                            {"A", H({{"tipo", "fecha"}, {"formula", "3"}})}})}}),
       H({{"A", H({{"tipo", "fecha"}, {"formula", "3"}})}, {"B", H({{"tipo", "numero"}, {"formula", "2"}})}})},
      // Key order of the definition is fixed; other keys dropped; null tipo is present.
      {H({{"hUserVars", H({{"V", H({{"extra", 1}, {"formula", "F"}, {"tipo", Value()}})}})}}),
       H({{"V", H({{"tipo", ""}, {"formula", "F"}})}})},
  };
  // Value(d->hUserVars) wraps the map so it compares with an expected hash Value.
  for (const Case& c : cases) {
    auto d = Loaded(c.tpl);
    EXPECT_EQ(Value(d->hUserVars), c.users) << test::Expr(c.tpl);
  }
  // Accumulators follow the same rules under their own keys.
  auto d = Loaded(H({{"AcumVar", H({{"S", H({{"tipo", "suma"}, {"formula", "X"}})}})}}));
  EXPECT_EQ(Value(d->hAcumVars), H({{"S", H({{"tipo", "suma"}, {"formula", "X"}})}}));
  EXPECT_TRUE(d->hUserVars.Empty());
  // A null hAcumVars again shadows AcumVar and gives an empty map.
  d = Loaded(H({{"hAcumVars", Value()}, {"AcumVar", H({{"S", H({})}})}}));
  EXPECT_TRUE(d->hAcumVars.Empty());
}

// Builds a fully normalised layer entry in the key order the document writes. Its defaults are
// those an entry without overrides receives.
Value Layer(int id, const char* name, const char* condition = "", bool visible = true,
            const char* color = "#000000") {
  // Key order matters here if Value comparison checks it, so it follows the document's order: nId,
  // cName, cCondition, lDesignerVisible, cColor.
  return H({{"nId", id}, {"cName", name}, {"cCondition", condition}, {"lDesignerVisible", visible},
            {"cColor", color}});
}

// In array form, an entry without nId takes its position as its id. In the last case, "Cero" at
// position 1 gets id 1 and name "Capa 2"… wait, no: its given cName "Cero" stands. The default
// name is "Capa" plus id + 1, so id 5 gives "Capa 6" and id -1 gives "Capa 0". Layer 0 is appended
// when no entry has that id.
TEST(TDocumentTest, LayerMaps) {
  struct Case {
    Value layers;
    Value expected;
  };
  // The map that every unusable input gives: only a default layer 0.
  const Value base = H({{"0", Layer(0, "Capa 1")}});
  const Case cases[] = {
      {A({H({{"cName", "Fondo"}}), H({{"nId", 5}})}), H({{"0", Layer(0, "Fondo")}, {"5", Layer(5, "Capa 6")}})},
      {H({{"abc", H({{"cName", "X"}})}}), H({{"0", Layer(0, "X")}})},
      {H({}), base},
      {Value(), base},
      {Value("capas"), base},
      {A({1, "x", Value()}), base},
      // Hash keys give the default id; "nId" wins over the key.
      {H({{"3", H({})}, {"7", H({{"nId", "-1"}})}}),
       H({{"3", Layer(3, "Capa 4")}, {"-1", Layer(-1, "Capa 0")}, {"0", Layer(0, "Capa 1")}})},
      {H({{"2.9", H({})}}), H({{"2", Layer(2, "Capa 3")}, {"0", Layer(0, "Capa 1")}})},
      // Texts trimmed, colours lower-cased or replaced, visibility false only for false.
      {A({H({{"cName", "  Pie "}, {"cCondition", " lTotal "}, {"cColor", " #AbCDEF"},
             {"lDesignerVisible", false}})}),
       H({{"0", Layer(0, "Pie", "lTotal", false, "#abcdef")}})},
      {A({H({{"cColor", "red"}, {"lDesignerVisible", Value()}})}), base},
      {A({H({{"cColor", "#12345G"}, {"lDesignerVisible", 0}})}), base},
      // A later layer with the same id replaces the earlier one at its position.
      {A({H({{"nId", 4}, {"cName", "A"}}), H({{"cName", "Cero"}}), H({{"nId", 4}, {"cName", "B"}})}),
       H({{"4", Layer(4, "B")}, {"1", Layer(1, "Cero")}, {"0", Layer(0, "Capa 1")}})},
  };
  // Each case checks three things: the normalised map, idempotence, and GetLayer lookups.
  for (const Case& c : cases) {
    auto d = Loaded(H({{"hLayers", c.layers}}));
    EXPECT_EQ(Value(d->hLayers), c.expected) << test::Expr(c.layers);
    // Normalising a normalised map changes nothing.
    EXPECT_EQ(Value(Loaded(H({{"hLayers", Value(d->hLayers)}}))->hLayers), c.expected) << test::Expr(c.layers);
    // A layer query gives the entry of the normalised map, whether the
    // document holds that map or (hash form) the map as the template gave it.
    if (c.layers.IsHash()) d->hLayers = c.layers.AsHash();
    for (int id : {-1, 0, 1, 2, 3, 4, 5, 7}) {
      // The expected entry is the one under the id's text key, or layer "0" when there is none.
      // For example, 7 in the "3"/"7" case is absent because that entry took nId -1.
      const Value expected = HGet(c.expected, std::to_string(id), c.expected.AsHash().Get("0"));
      EXPECT_EQ(Value(d->GetLayer(Value(id))), expected) << test::Expr(c.layers) << " " << id;
    }
  }
}

TEST(TDocumentTest, LayerQueriesNormaliseTheCurrentMap) {
  // The loaded map holds layer 0, from the empty hash at position 0, and layer 2, which has a
  // condition and is hidden in design.
  auto d = Loaded(H({{"hLayers", A({H({}), H({{"nId", 2}, {"cCondition", "lVer"}, {"lDesignerVisible", false}})})}}));
  struct Case {
    Value id;
    const char* key;
  };
  // Ids 7, null and "x" resolve to layer 0. "2.9" truncates to 2, the same as the number 2.
  const Case cases[] = {{Value(7), "0"}, {Value("2.9"), "2"}, {Value(2), "2"}, {Value(), "0"}, {Value("x"), "0"}};
  for (const Case& c : cases) EXPECT_EQ(Value(d->GetLayer(c.id)), d->hLayers.Get(c.key)) << test::Expr(c.id);
  EXPECT_EQ(d->GetLayerCondition(Value(2)), "lVer");
  EXPECT_EQ(d->GetLayerCondition(Value(0)), "");
  EXPECT_FALSE(d->IsLayerVisibleInDesign(Value(2)));
  // The unknown id 9 falls back to layer 0, which is visible.
  EXPECT_TRUE(d->IsLayerVisibleInDesign(Value(9)));

  // A map assigned directly is normalised by the query, and not changed by it.
  d->hLayers = H({{"1", H({{"cCondition", " c1 "}})}}).AsHash();
  EXPECT_EQ(d->GetLayerCondition(Value(1)), "c1");
  EXPECT_EQ(Value(d->GetLayer(Value(0))), Layer(0, "Capa 1"));
  // The query built layer 0 on the fly, but hLayers itself stays as assigned.
  EXPECT_FALSE(d->hLayers.Has("0"));

  // Objects find the document by asking for both layer operations.
  ASSERT_TRUE(d->RespondsTo("GetLayerCondition") && d->RespondsTo("IsLayerVisibleInDesign"));
  const Value args[] = {Value(1)};
  // The layer-1 condition still comes back trimmed through the by-name path.
  EXPECT_EQ(d->Send("GetLayerCondition", args), Value("c1"));
  EXPECT_EQ(d->Send("IsLayerVisibleInDesign", args), Value(true));
}

// Layout keys are merged onto the defaults, and only keys that differ appear in expected.
// nColumns, nRows and the label sizes are at least 1: 0 gives 1, "-5" gives 1.0, and "2,9" gives
// the integer 2. Margins and gaps are at least 0, and unreadable values give 0. Print offsets may
// be negative.
TEST(TDocumentTest, LabelLayout) {
  struct Case {
    Value layout;
    Value expected;  // the keys that differ from the default
  };
  // For cFlow, "rows" and "columns" are kept, while "Column", " row" and "" leave the default.
  // cLabelFormat is trimmed, and blank gives "manual". Unknown keys such as "otra" are dropped,
  // and non-hash layouts give the defaults.
  const Case cases[] = {
      {H({{"nColumns", 0}, {"cFlow", "columns"}, {"cLabelFormat", "  "}}),
       H({{"nColumns", 1}, {"cFlow", "columns"}})},
      {H({{"cFlow", "Column"}}), H({})},
      {H({{"cFlow", "rows"}, {"cLabelFormat", " A4-3x8 "}}), H({{"cFlow", "rows"}, {"cLabelFormat", "A4-3x8"}})},
      {H({{"cFlow", " row"}}), H({})},
      {H({{"cFlow", ""}}), H({})},
      {H({{"nLabelWidth", 0}, {"nLabelHeight", "-5"}, {"nRows", "2,9"}}),
       H({{"nLabelWidth", Value::Num(1.0, 1)}, {"nLabelHeight", Value::Num(1.0, 1)}, {"nRows", 2}})},
      {H({{"nMarginLeft", -1}, {"nMarginTop", "3,5"}, {"nGapHorizontal", 2}, {"nGapVertical", Value()}}),
       H({{"nMarginTop", Value::Num(3.5, 1)}, {"nGapHorizontal", 2}, {"nGapVertical", 0}})},
      {H({{"nPrintOffsetX", Value::Num(-1.5, 1)}, {"nPrintOffsetY", "x"}}),
       H({{"nPrintOffsetX", Value::Num(-1.5, 1)}, {"nPrintOffsetY", 0}})},
      {H({{"nLabelWidth", Value::Num(63.5, 1)}, {"otra", 1}}), H({{"nLabelWidth", Value::Num(63.5, 1)}})},
      {Value("nada"), H({})},
      {A({1}), H({})},
  };
  // The defaults come from a bare New, with no Create or Load.
  const Value defaults = Value(TDocument::New()->hLabelLayout);
  // Comparing written JSON text also pins key order and the decimals of each default.
  EXPECT_EQ(JsonWrite(defaults),
            JsonWrite(H({{"nLabelWidth", Value::Num(70, 1)}, {"nLabelHeight", Value::Num(37, 1)}, {"nColumns", 3},
                         {"nRows", 8}, {"nMarginLeft", Value::Num(0, 1)}, {"nMarginTop", Value::Num(0, 1)},
                         {"nGapHorizontal", Value::Num(0, 1)}, {"nGapVertical", Value::Num(0, 1)},
                         {"cFlow", "row"}, {"cLabelFormat", "manual"}, {"nPrintOffsetX", Value::Num(0, 1)},
                         {"nPrintOffsetY", Value::Num(0, 1)}})));
  for (const Case& c : cases) {
    // Clone gives each case its own copy, so Set does not change the defaults the next case starts
    // from.
    Hash expected = defaults.AsHash().Clone();
    for (const auto& [k, v] : c.expected.AsHash()) expected.Set(k, v);
    EXPECT_EQ(Value(Loaded(H({{"hLabelLayout", c.layout}}))->hLabelLayout), Value(expected)) << test::Expr(c.layout);
  }
}

// The document kind starts as report, and the queries follow cDocumentKind and cPaperHeightMode.
TEST(TDocumentTest, LifecycleAndFlags) {
  FixedClock clock;
  auto d = TDocument::New();
  // New stamps tModifiedAt from the fixed clock in the form date, "T", then hours:minutes:seconds.
  EXPECT_EQ(d->tModifiedAt, "20261213T15:52:07");
  // Create returns the document itself.
  EXPECT_EQ(d->Create(), d.get());
  EXPECT_TRUE(d->IsReportDocument());
  EXPECT_FALSE(d->IsLabelDocument());
  EXPECT_FALSE(d->IsContinuousDocument());
  EXPECT_FALSE(d->IsListDocument());
  // The default extension is ".lbl" even for a report document.
  EXPECT_EQ(d->GetDefaultExtension(), ".lbl");

  // A tModifiedAt in the template replaces the stamp from New. A "content" height mode makes the
  // document continuous.
  d->Load(H({{"cDocumentKind", "label"}, {"cPaperHeightMode", "content"}, {"tModifiedAt", "20250101T00:00:00"}}));
  EXPECT_TRUE(d->IsLabelDocument());
  EXPECT_FALSE(d->IsReportDocument());
  EXPECT_TRUE(d->IsContinuousDocument());
  EXPECT_EQ(d->tModifiedAt, "20250101T00:00:00");

  d->MarkDirty();
  d->lSaving = true;
  EXPECT_TRUE(d->lDirty);
  // MarkSaved clears both dirty and saving and stamps tLastSavedAt from the clock. An empty name
  // leaves cFileName empty.
  d->MarkSaved(Value(""));
  EXPECT_FALSE(d->lDirty);
  EXPECT_FALSE(d->lSaving);
  EXPECT_EQ(d->cFileName, "");
  EXPECT_EQ(d->tLastSavedAt, "20261213T15:52:07");
  // A text name sets both cFileName and cCurrentFileName.
  d->MarkSaved(Value("factura.lbl"));
  EXPECT_EQ(d->cFileName, "factura.lbl");
  EXPECT_EQ(d->cCurrentFileName, "factura.lbl");
  // A non-text name such as 5 keeps the previous file name.
  d->MarkSaved(Value(5));
  EXPECT_EQ(d->cFileName, "factura.lbl");

  // End keeps the members.
  d->End();
  EXPECT_TRUE(d->IsLabelDocument());
}

// Templates saved by the document, checked in as saved_*.json and read by
// Python's json module into saved_oracle.tsv (gen_fixtures.py beside them).
struct SavedCase {
  // Fixture file name under the templates data directory.
  const char* file;
  // Builds the template on demand for each run of the case.
  std::function<Value()> tpl;
};

// saved_empty checks the defaults. saved_full mixes an upper-case kind, a comma decimal, a text
// boolean, UserVar, a key that Save does not write (nZoom), escaped bytes, quotes and a backslash.
const SavedCase kSaved[] = {
    {"saved_empty.json", [] { return H({}); }},
    {"saved_full.json",
     [] {
       return H({{"cType", "TDocument"},
                 {"cFormatVersion", 2},
                 {"cTemplateId", "T-\xC3\xB1"},
                 {"cTemplateName", "Etiquetas \"env\xC3\xADo\""},
                 {"cDocumentKind", "LABEL"},
                 {"tModifiedAt", "20250102T03:04:05"},
                 {"cFileName", "C:\\plantillas\\env.lbl"},
                 {"nPaperWidth", "215,90"},
                 {"nPaperHeight", Value::Num(279.4, 1)},
                 {"cPaperHeightMode", "content"},
                 {"nDesignHeight", Value::Num(0.5, 1)},
                 {"nContinuousBottomMargin", Value::Num(2.25, 2)},
                 {"lShowGrid", "no"},
                 {"nZoom", 150},
                 {"UserVar", H({{"TOTAL", H({{"formula", "A+B"}})}})},
                 {"hAcumVars", H({{"SUMA", H({{"tipo", "N"}, {"formula", "LINEAS.IMPORTE"}})}})},
                 {"hImportMetadata", H({{"origen", "otro"}, {"n", Value::Num(1.5, 1)}, {"l", A({true, Value()})}})},
                 {"hLabelLayout", H({{"nColumns", 2}, {"cFlow", "column"}, {"nPrintOffsetX", Value::Num(-0.75, 2)}})},
                 {"hLayers", A({H({{"cName", "Fondo"}, {"cColor", "#FF0000"}}), H({{"nId", 3}, {"cCondition", "lX"}})})},
                 {"aObjects", A({})}});
     }},
};

// Each fixture is checked three ways: the exact JSON text equals the checked-in file, the
// flattened tree equals the oracle's rows for that file, and writing, reading, loading and saving
// again gives the same hash.
TEST(TDocumentTest, SavedTemplatesMatchTheirFixturesAndTheOutsideReader) {
  FixedClock clock;
  test::TsvRows oracle = test::ReadTsv("templates/saved_oracle.tsv");
  // resize(4) lets every row be indexed up to column 3. Column 0 names the fixture and the other
  // three are compared with FlattenJson's rows.
  for (auto& row : oracle) row.resize(4);
  for (const SavedCase& c : kSaved) {
    const Hash saved = Loaded(c.tpl())->Save();
    const std::string written = JsonWrite(Value(saved));
    EXPECT_EQ(written, ReadFile(test::DataPath(std::string("templates/") + c.file))) << c.file << "\n" << written;
    test::TsvRows expected;
    for (const auto& row : oracle)
      if (row[0] == c.file) expected.push_back({row[1], row[2], row[3]});
    EXPECT_EQ(test::FlattenJson(Value(saved)), expected) << c.file;
    // What was saved loads back to the same template.
    EXPECT_EQ(Value(Loaded(JsonRead(written))->Save()), Value(saved)) << c.file;
  }
}

// Save writes a fixed set of 21 keys from cType to aObjects. UI and state members such as nZoom,
// lFitPage and lDirty, and the key UserVar, are not among them.
TEST(TDocumentTest, SaveWritesTheMembersAsTheyAre) {
  auto d = Loaded(H({}));
  const Hash saved = d->Save();
  ASSERT_EQ(saved.Len(), 21u);
  EXPECT_EQ(saved.KeyAt(0), "cType");
  EXPECT_EQ(saved.KeyAt(20), "aObjects");
  EXPECT_FALSE(saved.Has("nZoom") || saved.Has("lFitPage") || saved.Has("UserVar") || saved.Has("lDirty"));
  // Members changed by hand are normalised again where the format says so.
  d->cDocumentKind = "Sheet";
  d->cPaperFormat = "";
  d->nDesignHeight = Number{-2, 0};
  d->nContinuousBottomMargin = Number{7.5, 1};
  d->hLayers = Hash();
  d->hLabelLayout = H({{"nRows", 0}}).AsHash();
  const Hash again = d->Save();
  EXPECT_EQ(again.Get("cDocumentKind"), Value("report"));
  EXPECT_EQ(again.Get("cPaperFormat"), Value("custom"));
  EXPECT_EQ(again.Get("nDesignHeight"), Value::Num(1.0, 1));
  EXPECT_EQ(again.Get("nContinuousBottomMargin"), Value::Num(7.5, 1));
  EXPECT_EQ(again.Get("hLayers"), H({{"0", Layer(0, "Capa 1")}}));
  EXPECT_EQ(HGet(again.Get("hLabelLayout"), "nRows"), Value(1));
  // ToJSON repairs values the same way, so -2 again becomes 1.0.
  EXPECT_EQ(d->ToJSON().Get("nDesignHeight"), Value::Num(1.0, 1));
}

TEST(TDocumentTest, OwnsItsObjects) {
  auto d = Loaded(H({}));
  std::vector<std::shared_ptr<TObjectBase>> objects;
  for (const char* id : {"a", "b", "c"}) {
    auto o = TObjectBase::New(d.get());
    o->cId = Value(id);
    // All three objects share z-index 40, so the renumbering below can only come from list
    // position.
    o->nZIndex = Value(40);
    objects.push_back(o);
    d->aObjects.Add(Value(o));
  }
  d->aObjects.Insert(1, Value(7));  // not an object: skipped, but it holds its place
  // Z-indices are 1-based positions in aObjects, counting the non-object: a at 0 gets 1, b at 2
  // gets 3, c at 3 gets 4.
  d->NormalizeZIndex();
  EXPECT_EQ(objects[0]->nZIndex, Value(1));
  EXPECT_EQ(objects[1]->nZIndex, Value(3));
  EXPECT_EQ(objects[2]->nZIndex, Value(4));

  // Save writes only the three real objects, and the integer entry is dropped.
  const Value entries = d->Save().Get("aObjects");
  ASSERT_EQ(entries.AsArray().Len(), 3u);
  EXPECT_EQ(HGet(entries.AsArray()[2], "cId"), Value("c"));
  EXPECT_EQ(HGet(entries.AsArray()[2], "nZIndex"), Value(4));

  // The live list is emptied in place, and every object is ended.
  const Array live = d->aObjects;
  // "TObjectBase" and "Nada" are not buildable tags, and 3 is no hash, so nothing is made.
  d->Load(H({{"aObjects", A({H({{"cType", "TObjectBase"}}), H({{"cType", "Nada"}}), 3})}}));
  EXPECT_TRUE(live.Empty());
  EXPECT_TRUE(d->aObjects.Empty());  // tags without a class are skipped
  // Each object that was in the list has been ended and no longer points to the document.
  for (const auto& o : objects) EXPECT_EQ(o->oParent, nullptr);

  // The base class, wrong case, empty text, null and a number all give nil.
  for (const Value& tag : {Value("TObjectBase"), Value("ttext"), Value(""), Value(), Value(1)})
    EXPECT_TRUE(d->CreateObjectByType(tag).IsNil()) << test::Expr(tag);
  // A hash with an unknown tag and a non-hash entry both give nil.
  EXPECT_TRUE(d->CreateObjectFromData(H({{"cType", "Nada"}})).IsNil());
  EXPECT_TRUE(d->CreateObjectFromData(Value("TText")).IsNil());

  // A document that goes away without End still ends its objects.
  auto kept = TObjectBase::New(d.get());
  d->aObjects.Add(Value(kept));
  d.reset();
  EXPECT_EQ(kept->oParent, nullptr);
}

// Every way a host comes to hold an object of a document: the object may
// outlive the document, and then has no owner (no layer condition, "oParent"
// nil) instead of reading freed memory; while the document lives the layer
// condition applies. Run under AddressSanitizer this catches any read of the
// gone document.
TEST(TDocumentTest, ObjectsThatOutliveTheirDocumentHaveNoOwner) {
  // Every buildable tag. Note that "richText" is matched with its lower-case first letter.
  const char* const tags[] = {"TImage", "TLine", "TEllipse", "TBarcode", "TRectangle",
                              "TTable", "TChart", "TFormattedText", "richText", "TText"};
  // Runs make once per tag and keeps the resulting object references.
  const auto byTag = [&tags](const std::function<Value(const char*)>& make) {
    std::vector<ObjectRef> kept;
    for (const char* tag : tags) kept.push_back(make(tag).AsObject());
    return kept;
  };
  struct Case {
    const char* path;
    std::function<std::vector<ObjectRef>(const std::shared_ptr<TDocument>&)> keep;
  };
  // Each case is one route by which a caller ends up holding objects of the document d.
  const Case cases[] = {
      {"CreateObjectByType",
       [&](const auto& d) { return byTag([&](const char* t) { return d->CreateObjectByType(Value(t)); }); }},
      {"CreateObjectFromData", [&](const auto& d) {
         return byTag([&](const char* t) { return d->CreateObjectFromData(H({{"cType", t}, {"cId", "x"}})); });
       }},
      {"CreateObjectByType by name", [&](const auto& d) {
         return byTag([&](const char* t) {
           const Value tag[] = {Value(t)};
           return d->Send("CreateObjectByType", tag);
         });
       }},
      {"CreateObjectFromData by name", [&](const auto& d) {
         return byTag([&](const char* t) {
           const Value entry[] = {H({{"cType", t}})};
           return d->Send("CreateObjectFromData", entry);
         });
       }},
      {"taken out of aObjects", [](const auto& d) {
         std::vector<ObjectRef> kept;
         for (const Value& o : d->aObjects) kept.push_back(o.AsObject());
         d->aObjects.Clear();
         return kept;
       }},
      {"New and oParent", [](const auto& d) {
         auto made = TObjectBase::New(d.get());
         auto told = TObjectBase::New();
         const Value owner[] = {Value(ObjectRef(d))};
         told->Send("oParent", owner);
         auto initialised = TObjectBase::New();
         initialised->Send("Init", owner);
         return std::vector<ObjectRef>{made, told, initialised};
       }},
  };
  // The objects carry no layer id, and the test expects them to fall under layer 0, whose
  // condition is "CAPA".
  const Value tpl = H({{"hLayers", A({H({{"cCondition", "CAPA"}})})},
                       {"aObjects", A({H({{"cType", "TText"}, {"cId", "t1"}}), H({{"cType", "TTable"}, {"cId", "g1"}}),
                                       H({{"cType", "TImage"}, {"cId", "i1"}})})}});
  for (const Case& c : cases) {
    auto d = Loaded(tpl);
    const std::vector<ObjectRef> kept = c.keep(d);
    ASSERT_FALSE(kept.empty()) << c.path;
    for (const ObjectRef& o : kept) {
      ASSERT_NE(o, nullptr) << c.path;
      // While the document lives, every object reports it as owner.
      EXPECT_EQ(o->Send("oParent", {}).AsObject().get(), d.get()) << c.path << " " << o->ClassName();
      prueba::ContextoGrabador ctx;
      ctx.hCondiciones.Set("CAPA", H({{"lVisible", false}, {"cMotivo", "condicion falsa"}}));
      // The no-op deleter lets the stack context travel as an ObjectRef without being freed by it.
      const Value args[] = {Value(ObjectRef(&ctx, [](Object*) {}))};
      // The context reports CAPA as false, so the layer condition hides the object.
      EXPECT_FALSE(o->Send("EsVisibleEnEjecucion", args).AsLogical()) << c.path << " " << o->ClassName();
    }
    // Destroys the document while the kept references still hold its objects.
    d.reset();
    for (const ObjectRef& o : kept) {
      EXPECT_TRUE(o->Send("oParent", {}).IsNil()) << c.path << " " << o->ClassName();
      // In both design and run modes, an ownerless object has no layer condition, so it stays
      // visible and renders without discards.
      for (const bool design : {false, true}) {
        prueba::ContextoGrabador ctx;
        ctx.lDisenador = design;
        ctx.hCondiciones.Set("CAPA", H({{"lVisible", false}, {"cMotivo", "condicion falsa"}}));
        const Value args[] = {Value(ObjectRef(&ctx, [](Object*) {}))};
        EXPECT_TRUE(o->Send("EsVisibleEnEjecucion", args).AsLogical()) << c.path << " " << o->ClassName();
        o->Send("GenerarRenderizable", args);
        EXPECT_TRUE(ctx.aDescartes.empty()) << c.path << " " << o->ClassName();
      }
      // Save and End must still work on an ownerless object.
      EXPECT_TRUE(o->Send("Save", {}).IsHash()) << c.path;
      o->Send("End", {});
    }
  }
}

// Tags are matched exactly: no case folding and no trimming.
TEST(TDocumentTest, ObjectsAreBuiltByExactTypeTag) {
  struct Case {
    const char* tag;
    const char* className;  // nullptr: no object
  };
  // Some tags build a class with a different name: TImage gives TZRImage, TBarcode gives
  // TZRBarcode, and richText gives TRichText.
  const Case cases[] = {
      {"TImage", "TZRImage"},   {"TLine", "TLine"},         {"TEllipse", "TEllipse"},
      {"TRectangle", "TRectangle"}, {"TChart", "TChart"},   {"TFormattedText", "TFormattedText"},
      {"TText", "TText"},       {"TBarcode", "TZRBarcode"}, {"richText", "TRichText"},
      {"RichText", nullptr},    {"timage", nullptr},        {" TChart", nullptr},
      {"TText ", nullptr},      {"TObjectBase", nullptr},   {"", nullptr},
  };
  for (const Case& c : cases) {
    auto d = Loaded(H({{"aObjects", A({H({{"cType", c.tag}, {"cId", "x"}, {"nZIndex", 9}})})}}));
    if (!c.className) {
      EXPECT_TRUE(d->aObjects.Empty()) << c.tag;
      continue;
    }
    ASSERT_EQ(d->aObjects.Len(), 1u) << c.tag;
    auto* o = dynamic_cast<TObjectBase*>(d->aObjects[0].AsObject().get());
    ASSERT_NE(o, nullptr) << c.tag;
    EXPECT_EQ(o->ClassName(), c.className);
    EXPECT_EQ(o->oParent, d.get()) << c.tag;
    EXPECT_EQ(o->cId, Value("x")) << c.tag;
    // The loaded nZIndex 9 is replaced by the object's position, 1.
    EXPECT_EQ(o->nZIndex, Value(1)) << c.tag;
    EXPECT_EQ(d->CreateObjectByType(Value(c.tag)).AsObject()->ClassName(), c.className);
    // End between cases releases the object before the next document is made.
    d->End();
  }

  // Entries that are no hash and tags without a class are skipped; the
  // stacking order is the position among the objects made.
  auto d = Loaded(H({{"aObjects", A({H({{"cType", "TText"}, {"cId", "t1"}, {"nZIndex", 30}}), 5,
                                     H({{"cType", "TNada"}}), H({{"cType", "TLine"}, {"cId", "l1"}})})}}));
  ASSERT_EQ(d->aObjects.Len(), 2u);
  const Array entries = d->Save().Get("aObjects").AsArray();
  ASSERT_EQ(entries.Len(), 2u);
  EXPECT_EQ(HGet(entries[0], "cId"), Value("t1"));
  // The template's 30 is renumbered to 1.
  EXPECT_EQ(HGet(entries[0], "nZIndex"), Value(1));
  EXPECT_EQ(HGet(entries[1], "cType"), Value("TLine"));
  EXPECT_EQ(HGet(entries[1], "nZIndex"), Value(2));
  d->End();

  // A template holding one object of every class saves, writes, reads and
  // loads back to the same template.
  Array all;
  // One object per buildable tag, with cId equal to the tag and a decimal nLeft to round-trip.
  for (const Case& c : cases)
    if (c.className) all.Add(H({{"cType", c.tag}, {"cId", c.tag}, {"nLeft", Value::Num(1.5, 1)}}));
  auto full = Loaded(H({{"aObjects", Value(all)}}));
  ASSERT_EQ(full->aObjects.Len(), all.Len());
  const Hash saved = full->Save();
  // Saving, writing, reading, loading and saving again must give the first saved hash.
  EXPECT_EQ(Value(Loaded(JsonRead(JsonWrite(Value(saved))))->Save()), Value(saved));
}

}  // namespace
}  // namespace zr
