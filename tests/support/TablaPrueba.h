// TablaPrueba.h - building table entries for tests, and a peer that reaches
// the table's internal operations.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tables/ContextoTabla.h"
#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"
#include "engine/values/Value.h"
#include "tests/support/ValueBuilders.h"

namespace zr {

// Static forwarders into TTable's internals. They read the normalized sections from
// hNormalizedSectionsCache, which must already hold a hash.
class TTableTestPeer {
 public:
  static Hash GroupSettings(TTable& t, const Value& raw) { return t.NormalizeGroupSettings(raw); }
  // Renders the lines of a section (all of them, in order) for record k.
  static double Render(TTable& t, Array& items, std::string_view section, double y, Object* ctx, long k,
                       const Value& box = Value()) {
    ContextoTabla c(ctx);
    TTable::LineList entries;
    // A repeated group header has no lines of its own and takes those of "groupHeader".
    const Array lines = TTable::AsArray(TTable::HGet(t.hNormalizedSectionsCache.AsHash().Get(
                                                         section == "groupHeaderRepeat" ? "groupHeader" : section),
                                                     "aLines"));
    // The index of each entry is the line's position, and every line is passed with none filtered
    // out, unlike Printable.
    for (std::size_t i = 0; i < lines.Len(); ++i) entries.push_back({static_cast<long>(i), lines[i].AsHash()});
    // The z value is the table's own nZIndex plus 0.01, so the rendered items sit just above it.
    return t.RenderSectionLines(items, section, entries, y, TTable::NumValue(t.nZIndex).value + 0.01, box, c, k);
  }
  static void FixedSeparators(TTable& t, Array& items, double y0, double y1, Object* ctx) {
    ContextoTabla c(ctx);
    t.RenderFixedSeparators(items, t.hNormalizedSectionsCache.AsHash(), y0, y1,
                            TTable::NumValue(t.nZIndex).value + 0.01, Value(), c);
  }
  // The width is worked out first because the left edge is computed from it.
  static double LineLeft(TTable& t, const Hash& line, std::string_view section) {
    return t.LineRenderLeft(line, section, t.LineRenderWidth(line));
  }
  // Gives the positions of the lines that VisibleSectionLines keeps for record k, in the order it
  // returns them.
  static std::vector<long> Printable(TTable& t, std::string_view section, Object* ctx, long k) {
    ContextoTabla c(ctx);
    std::vector<long> out;
    for (const auto& e : t.VisibleSectionLines(t.hNormalizedSectionsCache.AsHash(), section, c, k)) {
      out.push_back(e.index);
    }
    return out;
  }
  static bool ValuesEqual(const Value& a, const Value& b) { return TTable::GroupValuesEqual(a, b); }
  static std::string FieldName(const Value& f) { return TTable::ExportFieldName(f); }
};

namespace tabla {

using test::A;
using test::H;

// A number carrying the decimals it really has (80 -> 80, 6.5 -> 6.5).
inline Value N(double v) { return Value::Num(v, RealDecimals(v)); }

// A text cell of the given width whose content formula is `formula`.
inline Value TextCell(double width, const char* formula) {
  // For example, TextCell(30, "cNombre") gives {nWidth: 30, hContent: {cType: "TText", hObject:
  // {cText: "cNombre"}}}.
  return H({{"nWidth", N(width)},
            {"hContent", H({{"cType", "TText"}, {"hObject", H({{"cText", formula}})}})}});
}

// The cells stay in the order given, and the height is 8 unless one is passed.
inline Value Line(std::initializer_list<Value> cells, double height = 8) {
  Array a;
  for (const auto& c : cells) a.Add(c);
  return H({{"nHeight", N(height)}, {"aCells", Value(a)}});
}

// A line hash with extra keys merged over Line().
inline Value With(Value line, std::initializer_list<std::pair<std::string_view, Value>> kv) {
  Hash h = line.AsHash();
  for (const auto& [k, v] : kv) h.Set(k, v);
  return line;
}

// The lines stay in the order given, in the "aLines" shape that the section readers expect.
inline Value Section(std::initializer_list<Value> lines) {
  Array a;
  for (const auto& l : lines) a.Add(l);
  return H({{"aLines", Value(a)}});
}

// A table entry: id, geometry and sections.
inline Value Entry(const char* id, double left, double top, double width, double height, Value sections,
                   std::initializer_list<std::pair<std::string_view, Value>> extra = {}) {
  // The base keys are set first.
  Hash h = H({{"cType", "TTable"}, {"cId", id}, {"nLeft", N(left)}, {"nTop", N(top)},
              {"nWidth", N(width)}, {"nHeight", N(height)}, {"hSections", sections}})
               .AsHash();
  // Extra keys are set after the base ones, so an extra "nTop" replaces the given top.
  for (const auto& [k, v] : extra) h.Set(k, v);
  return Value(h);
}

// Load runs before Create.
inline std::shared_ptr<TTable> Loaded(const Value& entry) {
  auto t = TTable::New();
  t->Load(entry);
  t->Create();
  return t;
}

}  // namespace tabla
}  // namespace zr
