/*
 * Tests of TMotorPaginacion. Paginar sizes a document and places the items on it. DividirObjetos
 * splits an item array into pages and cuts breakable texts into fragments that carry continuation
 * keys. The private PartirParrafo, CaracteresPorLinea and LineasPorPagina are reached through a
 * friend accessor class. Each test builds a created engine and makes its items with Texto, With
 * and the H and A builders. Fragments are checked by text, keys and key order, and formatted-text
 * runs are checked by fixed cases and against random texts through ComprobarFragmentos.
 */
#include "engine/run/TMotorPaginacion.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FragmentosTexto.h"
#include "tests/support/ValueBuilders.h"

namespace zr {

// Friend accessor: it turns the string_view pieces of PartirParrafo into strings so they compare
// directly with Lines, and it hands hashes to the private size helpers.
class TMotorPaginacionTestAccess {
 public:
  static std::vector<std::string> PartirParrafo(std::string_view cParrafo, std::int64_t n) {
    std::vector<std::string> a;
    for (std::string_view s : TMotorPaginacion::PartirParrafo(cParrafo, n)) a.emplace_back(s);
    return a;
  }
  static std::int64_t CaracteresPorLinea(TMotorPaginacion& m, const Value& h) {
    return m.CaracteresPorLinea(h.AsHash());
  }
  static std::int64_t LineasPorPagina(TMotorPaginacion& m, const Value& h) {
    return m.LineasPorPagina(h.AsHash());
  }
};

namespace {

using test::A;
using test::H;
using Access = TMotorPaginacionTestAccess;
using Lines = std::vector<std::string>;

// Paginar and DividirObjetos are called on a created engine, so each test except the lifecycle one
// starts here.
std::shared_ptr<TMotorPaginacion> NewMotor() {
  auto m = TMotorPaginacion::New();
  m->Create();
  return m;
}

// A breakable text item: "tamano" 10 gives lines of 3.52777777777778 mm.
Value Texto(const std::string& cId, const std::string& cTexto, double nAlto = 10, double nAncho = 100) {
  // The fixed x 5 and y 7 let tests check that fragments keep the source's position. At tamano 10,
  // an alto of 3.6 holds one line and an alto of 10 holds two.
  return H({{"id", Value(cId)},
            {"tipo", Value("texto")},
            {"x", Value(5)},
            {"y", Value(7)},
            {"ancho", Value::Num(nAncho)},
            {"alto", Value::Num(nAlto)},
            {"texto", Value(cTexto)},
            {"tamano", Value(10)},
            {"permiteSaltoPagina", Value(true)},
            {"zIndex", Value(3)}});
}

Value With(Value h, std::string_view k, Value v) {
  Hash x = h.AsHash();
  x.Set(k, std::move(v));
  return h;
}

Array Page(const Array& aPaginas, std::size_t k) { return aPaginas[k].AsArray(); }
Value Key(const Array& aPagina, std::size_t i, std::string_view k) { return aPagina[i].AsHash().Get(k); }

TEST(TMotorPaginacionTest, ContentModeIsOnePageAsHighAsItsContent) {
  auto m = NewMotor();
  // The text ends lowest, at 50 + 5 = 55, so the page height is 55 plus the bottom margin.
  Value a1 = H({{"tipo", Value("linea")}, {"y", Value(10)}, {"alto", Value(20)}, {"sombraTamano", Value(2)}});
  Value a2 = Texto("t", std::string(500, 'x'));  // never cut in this mode
  a2 = With(a2, "y", Value(50));
  a2 = With(a2, "alto", Value(5));
  Value aItems = A({a1, a2, Value("suelto")});
  struct Case {
    Value margen;
    double alto;
  };
  // Margin 5 gives 55 + 5 = 60. A negative margin counts as 0 and gives 55. The text "2,5" is read
  // with a decimal comma and gives 57.5.
  for (const Case& c : std::vector<Case>{{Value(5), 60}, {Value(-3), 55}, {Value("2,5"), 57.5}}) {
    Value hPagina = H({{"ancho", Value(80)}, {"alto", Value(999)}, {"modoAlto", Value(" Content ")},
                       {"margenInferiorContinuo", c.margen}});
    auto doc = m->Paginar(hPagina, aItems);
    EXPECT_EQ(doc->nAlto, c.alto) << test::Expr(c.margen);
    EXPECT_EQ(doc->nAncho, 80.0);
    EXPECT_EQ(doc->cPaperHeightMode, "content");
    ASSERT_EQ(doc->TotalPaginas(), 1);
    // SameAs shows the page holds the given array itself, the non-hash "suelto" included, with
    // nothing cut.
    EXPECT_TRUE(doc->GetPagina(Value(1)).Get("objetos").AsArray().SameAs(aItems.AsArray()));
  }
  // Empty lists: one empty page in either mode.
  auto vacio = m->Paginar(H({{"modoAlto", Value("content")}}), Value());
  // With no items the height is only the default margin: 0 + 5.
  EXPECT_EQ(vacio->nAlto, 5.0);
  EXPECT_EQ(Value(vacio->GetPaginas()), A({H({{"objetos", A({})}})}));
  // An unknown modoAlto falls back to fixed, the width "210,5" reads as 210.5, and an empty list
  // still yields one empty page.
  auto fijo = m->Paginar(H({{"ancho", Value("210,5")}, {"alto", Value(297)}, {"modoAlto", Value("rara")}}), A({}));
  EXPECT_EQ(fijo->cPaperHeightMode, "fixed");
  EXPECT_EQ(fijo->nAncho, 210.5);
  EXPECT_EQ(fijo->nAlto, 297.0);
  EXPECT_EQ(Value(fijo->GetPaginas()), A({H({{"objetos", A({})}})}));
  EXPECT_FALSE(fijo->IsPageSpooling());
}

TEST(TMotorPaginacionTest, FixedModeCutsBreakableTextsIntoPageFragments) {
  auto m = NewMotor();
  Value antes = H({{"id", Value("r")}, {"tipo", Value("rectangulo")}});
  Value texto = Texto("t1", "uno\ndos\ntres\ncuatro\ncinco");
  Value despues = Texto("t2", "corto");
  Value aItems = A({antes, texto, Value(7), despues});
  const std::string cAntes = test::Expr(texto);

  // t1 has five lines of 3.528 mm in a 10 mm box, so two lines fit per page and 2 + 2 + 1 lines
  // make three fragments. Page 1 holds antes, the first fragment and despues, and the number 7 is
  // not placed.
  Array aPaginas = m->DividirObjetos(aItems);
  ASSERT_EQ(aPaginas.Len(), 3u);
  Array p1 = Page(aPaginas, 0);
  ASSERT_EQ(p1.Len(), 3u);
  EXPECT_TRUE(p1[0].AsHash().SameAs(antes.AsHash()));
  EXPECT_TRUE(p1[2].AsHash().SameAs(despues.AsHash()));
  EXPECT_EQ(test::Expr(texto), cAntes);  // the source is never changed

  struct Frag {
    std::size_t page;
    const char* id;
    const char* texto;
    Value finales;
  };
  const std::vector<Frag> expected = {{0, "t1", "uno\ndos", A({Value(true), Value(true)})},
                                      {1, "t1__page_2", "tres\ncuatro", A({Value(true), Value(true)})},
                                      {2, "t1__page_3", "cinco", A({Value(true)})}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const Frag& f = expected[k];
    const Array p = Page(aPaginas, f.page);
    // The first fragment follows antes on page 1, and each continuation opens its own page.
    const Value frag = f.page == 0 ? p[1] : p[0];
    EXPECT_EQ(HGet(frag, "id"), Value(f.id));
    EXPECT_EQ(HGet(frag, "texto"), Value(f.texto));
    EXPECT_EQ(HGet(frag, "finalesParrafo"), f.finales);
    EXPECT_EQ(HGet(frag, "idOrigenPaginacion"), Value("t1"));
    // nPaginaContinuacion counts from 1 at the first fragment, and each continuation's id is the
    // source id plus __page_N.
    EXPECT_EQ(HGet(frag, "nPaginaContinuacion"), Value(static_cast<int>(k + 1)));
    // Every source key in its place, the added ones after them.
    const Hash& h = frag.AsHash();
    const std::vector<std::string> keys = {"id", "tipo", "x", "y", "ancho", "alto", "texto", "tamano",
                                           "permiteSaltoPagina", "zIndex", "finalesParrafo",
                                           "idOrigenPaginacion", "nPaginaContinuacion"};
    ASSERT_EQ(h.Len(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(h.KeyAt(i), keys[i]);
    EXPECT_EQ(h.Get("y"), Value(7));
  }

  auto doc = m->Paginar(H({{"ancho", Value(210)}, {"alto", Value(297)}}), aItems);
  EXPECT_EQ(doc->TotalPaginas(), 3);
  // Five objects: three on the first page and one fragment on each of the other two.
  EXPECT_EQ(doc->TotalObjetos(), 5);
}

TEST(TMotorPaginacionTest, ItemsThatStayWhole) {
  auto m = NewMotor();
  const std::string cLargo = "a\nb\nc\nd\ne\nf\ng";
  struct Case {
    const char* name;
    Value item;
  };
  // Each item stays single and whole. Only a true permiteSaltoPagina allows cuts, and 1 does not
  // count. texto_enriquecido is not cut, two lines fit in 10 mm, and a top padding of 10 leaves no
  // usable height.
  const std::vector<Case> cases = {
      {"no breaks", With(Texto("t", cLargo), "permiteSaltoPagina", Value(false))},
      {"breaks as 1", With(Texto("t", cLargo), "permiteSaltoPagina", Value(1))},
      {"rich text", With(Texto("t", cLargo), "tipo", Value("texto_enriquecido"))},
      {"fits", Texto("t", "uno\ndos")},
      {"no usable height", With(Texto("t", cLargo), "paddingSuperior", Value(10))},
  };
  for (const Case& c : cases) {
    Array aPaginas = m->DividirObjetos(A({c.item}));
    ASSERT_EQ(aPaginas.Len(), 1u) << c.name;
    EXPECT_TRUE(Page(aPaginas, 0)[0].AsHash().SameAs(c.item.AsHash())) << c.name;
  }
  // Label documents: nothing is cut, every hash is placed.
  m->SetIgnorarSaltosPagina(Value(true));
  Array aPaginas = m->DividirObjetos(A({Texto("t", cLargo), Value(), Texto("u", cLargo)}));
  ASSERT_EQ(aPaginas.Len(), 1u);
  EXPECT_EQ(Page(aPaginas, 0).Len(), 2u);
  // Only a true logical sets the flag, so "si" leaves it false. A non-array item list still gives
  // one page.
  m->SetIgnorarSaltosPagina(Value("si"));
  EXPECT_FALSE(m->lIgnorarSaltosPagina);
  EXPECT_EQ(m->DividirObjetos(Value("x")).Len(), 1u);
}

TEST(TMotorPaginacionTest, LinesAndTheirHeights) {
  auto m = NewMotor();
  struct Case {
    const char* name;
    Value item;
    std::vector<std::string> textos;
  };
  // A run of blanks wraps after its first blank and the rest opens the next line. A width of 4
  // less a right padding of 5 leaves no width, so wrapping is off. A trailing CR ends an empty
  // last line. A 30-point line still gets its own page in a 2 mm box.
  const std::vector<Case> cases = {
      // 20 mm at 10 points holds 10 characters: a hard cut, then breaks after blanks.
      {"hard cut", Texto("t", "abcdefghijklmno", 3.6, 20), {"abcdefghij", "klmno"}},
      {"after blanks", Texto("t", "abc defghij klm", 3.6, 20), {"abc ", "defghij ", "klm"}},
      {"blank runs carry on", Texto("t", "abcdefghi   xy", 3.6, 20), {"abcdefghi ", "  xy"}},
      {"TAB breaks", Texto("t", "abcd\tefghijkl", 3.6, 20), {"abcd\t", "efghijkl"}},
      {"UTF-8 characters", Texto("t", "\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\xA7\xC3\xBC\xE2\x82\xAC\xC2\xBAxyz", 3.6, 20),
       {"\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\xA7\xC3\xBC\xE2\x82\xAC\xC2\xBA", "xyz"}},
      {"no usable width", With(Texto("t", std::string(300, 'x') + "\nfin", 3.6, 4), "paddingDerecho", Value(5)),
       {std::string(300, 'x'), "fin"}},
      {"no wrapping", With(Texto("t", "abc defghij klm\r\nsegundo\rtercero", 3.6, 20), "ajusteLinea", Value(false)),
       {"abc defghij klm", "segundo", "tercero"}},
      {"CR LF as LF", Texto("t", "uno\r\n\r\ndos\r", 3.6), {"uno", "", "dos", ""}},
      {"line taller than the box", With(Texto("t", "a\nb", 2), "tamano", Value(30)), {"a", "b"}},
  };
  // 3.6 mm holds exactly one 3.528 mm line, so each page's single fragment text is one wrapped
  // line.
  for (const Case& c : cases) {
    Array aPaginas = m->DividirObjetos(A({c.item}));
    std::vector<std::string> got;
    for (const Value& p : aPaginas) got.push_back(HGet(p.AsArray()[0], "texto").AsText());
    EXPECT_EQ(got, c.textos) << c.name;
  }

  // Spacing: a paragraph end uses "espaciadoParrafo", other lines "interlineado".
  Value hEsp = Texto("t", "abc defghij klm\nx", 12, 20);
  hEsp = With(hEsp, "interlineado", Value(-2));   // 2.822 mm per line
  hEsp = With(hEsp, "espaciadoParrafo", Value(6));  // 5.644 mm per last line
  // The two wrapped lines take 2.822 mm each and the paragraph end takes 5.644 mm, so 11.288 mm
  // fits in 12. Line x would add 5.644 mm, so it starts page 2.
  Array aPaginas = m->DividirObjetos(A({hEsp}));
  ASSERT_EQ(aPaginas.Len(), 2u);
  EXPECT_EQ(Key(Page(aPaginas, 0), 0, "texto"), Value("abc \ndefghij \nklm"));
  EXPECT_EQ(Key(Page(aPaginas, 0), 0, "finalesParrafo"), A({Value(false), Value(false), Value(true)}));
  EXPECT_EQ(Key(Page(aPaginas, 1), 0, "texto"), Value("x"));

  // Width 20 holds 10 characters, width 0 turns wrapping off, and width 1 still holds one
  // character.
  EXPECT_EQ(Access::CaracteresPorLinea(*m, Texto("t", "", 10, 20)), 10);
  EXPECT_EQ(Access::CaracteresPorLinea(*m, Texto("t", "", 10, 0)), TMotorPaginacion::kSinAjuste);
  EXPECT_EQ(Access::CaracteresPorLinea(*m, Texto("t", "", 10, 1)), 1);
  // Height 10 floors 10 / 3.528 = 2.83 to 2 lines. Height 1 still gets one line, and height 0 gets
  // none.
  EXPECT_EQ(Access::LineasPorPagina(*m, Texto("t", "", 10)), 2);
  EXPECT_EQ(Access::LineasPorPagina(*m, Texto("t", "", 1)), 1);
  EXPECT_EQ(Access::LineasPorPagina(*m, Texto("t", "", 0)), 0);
}

TEST(TMotorPaginacionTest, WrappingAgreesWithFold) {
  // Expected splits come from a checked-in data file, and an empty or non-array file fails so the
  // loop cannot pass vacuously.
  const Value cases = JsonRead(ReadFile(test::DataPath("run/fold_cases.json")));
  ASSERT_TRUE(cases.IsArray());
  ASSERT_FALSE(cases.AsArray().Empty());
  for (const Value& c : cases.AsArray()) {
    const std::string& cParrafo = HGet(c, "parrafo").AsText();
    const std::int64_t n = static_cast<std::int64_t>(HGet(c, "ancho").Num());
    Lines expected;
    for (const Value& l : HGet(c, "lineas").AsArray()) expected.push_back(l.AsText());
    EXPECT_EQ(Access::PartirParrafo(cParrafo, n), expected) << n << " [" << cParrafo << "]";
  }
  // An empty paragraph still yields one empty line.
  EXPECT_EQ(Access::PartirParrafo("", 5), Lines{""});
}

// Fragment runs of a formatted text: runs keep their own keys, in order.
Value R(const char* cText, const char* cEstilo) {
  return H({{"cText", Value(cText)}, {"estilo", Value(cEstilo)}});
}

TEST(TMotorPaginacionTest, FormattedRunsAreReslicedToEachFragment) {
  auto m = NewMotor();
  struct Case {
    const char* name;
    std::string texto;
    Value runs;
    std::vector<Value> fragments;  // the runs of each fragment
  };
  // Runs are re-cut at each fragment's bytes and keep their styles. A CR LF break is dropped with
  // its run's CR. Bytes past the last run take that run's style. Missing runs give one unstyled
  // run, and a non-array gives none. A break inserted by wrapping takes the style of the following
  // byte.
  const std::vector<Case> cases = {
      {"two paragraphs",
       "Hola mundo\nadios",
       A({R("Hola ", "b"), R("mundo\n", "i"), R("adios", "n")}),
       {A({R("Hola ", "b"), R("mundo", "i")}), A({R("adios", "n")})}},
      {"CR LF in the runs",
       "Hola mundo\r\nadios",
       A({R("Hola ", "b"), R("mundo\r", "i"), R("\nadios", "n")}),
       {A({R("Hola ", "b"), R("mundo", "i")}), A({R("adios", "n")})}},
      {"wrapped line",
       "abc defghij klm",
       A({R("abc ", "b"), R("defghij klm", "i")}),
       {A({R("abc ", "b"), R("\ndefghij ", "i")}), A({R("klm", "i")})}},
      {"bytes beyond the runs",
       "uno\ndos tres",
       A({R("uno\n", "b")}),
       {A({R("uno", "b")}), A({R("dos tres", "b")})}},
      {"no runs", "uno\ndos", A({}), {A({H({{"cText", Value("uno")}})}), A({H({{"cText", Value("dos")}})})}},
      {"runs not an array", "uno\ndos", Value("x"), {A({}), A({})}},
      // The break between two fragments is the text's second; the first
      // fragment's own break is its first and the second's its third.
      {"breaks alone", "\n\n\n", A({R("\n\n", "b"), R("\n", "i")}), {A({R("\n", "b")}), A({R("\n", "i")})}},
      {"a character the runs split", "ab\n\xE6\x97\xA5x",
       A({R("ab\n\xE6", "b"), R("\x97\xA5x", "i")}),
       {A({R("ab", "b")}), A({R("\xE6\x97\xA5", "b"), R("x", "i")})}},
  };
  for (const Case& c : cases) {
    const std::string cNombre = c.name;
    // 7.1 mm holds two 3.528 mm lines, so these two cases put two lines in the first fragment.
    const double nAlto = cNombre == "wrapped line" || cNombre == "breaks alone" ? 7.1 : 3.6;
    Value item = With(Texto("f", c.texto, nAlto, 20), "tipo", Value("texto_formateado"));
    item = With(item, "runs", c.runs);
    Array aPaginas = m->DividirObjetos(A({item}));
    ASSERT_EQ(aPaginas.Len(), c.fragments.size()) << c.name;
    for (std::size_t k = 0; k < c.fragments.size(); ++k) {
      EXPECT_EQ(Key(Page(aPaginas, k), 0, "runs"), c.fragments[k]) << c.name << " " << k;
    }
    // Index 10 follows Texto's ten keys, so runs keeps the same place in the first fragment.
    EXPECT_EQ(item.AsHash().KeyAt(10), "runs");
    EXPECT_EQ(Page(aPaginas, 0)[0].AsHash().KeyAt(10), "runs");
  }
}

// Random texts of words, blanks, TABs, CR, CR LF, LF and multi-byte
// characters, styled by runs cut at random byte positions (inside a CR LF or
// a character too), in boxes of random width and height. Every fragment's
// runs spell its text in whole characters; read in order, the fragments give
// back the item's text (CR LF and CR as LF), each byte with the style of the
// source byte it came from: a character that of its first byte, a line break
// that of the break (or, inserted by the wrapping, of the byte after it).
TEST(TMotorPaginacionTest, RandomCutTextsKeepEachByteWithItsRun) {
  static constexpr const char* kFichas[] = {"ab", "c", " ", "  ", "\t", "\n", "\r", "\r\n", "\xE6\x97\xA5",
                                            "\xC3\xA9", "\xF0\x9F\x98\x80", "palabra", "\n\n"};
  // A fixed seed makes the 600 rounds repeatable, and the failing round number is printed.
  std::mt19937 gen(4401);
  auto m = NewMotor();
  for (int ronda = 0; ronda < 600; ++ronda) {
    std::string cTexto;
    for (int n = static_cast<int>(gen() % 40); n > 0; --n) cTexto += kFichas[gen() % std::size(kFichas)];
    // Runs: the text cut at random byte positions, run i styled "i".
    std::vector<std::string> aPartes;
    for (std::size_t i = 0; i < cTexto.size();) {
      const std::size_t n = std::min<std::size_t>(cTexto.size() - i, 1 + gen() % 6);
      aPartes.push_back(cTexto.substr(i, n));
      i += n;
    }
    // A trailing empty run checks that no fragment ever gets an empty run.
    if (gen() % 4 == 0) aPartes.push_back("");
    Array aRuns;
    for (std::size_t i = 0; i < aPartes.size(); ++i) {
      aRuns.Add(H({{"cText", Value(aPartes[i])}, {"nRun", Value(static_cast<int>(i))}}));
    }
    // Widths span 3 to 42 mm and heights 3.6 to 14.6 mm, from one line to several lines per page.
    const double nAncho = 3 + static_cast<double>(gen() % 40);
    const double nAlto = 3.6 + static_cast<double>(gen() % 12);
    Value item = With(Texto("f", cTexto, nAlto, nAncho), "tipo", Value("texto_formateado"));
    item = With(item, "runs", Value(aRuns));
    const Array aPaginas = m->DividirObjetos(A({item}));
    std::vector<Hash> aFragmentos;
    for (std::size_t k = 0; k < aPaginas.Len(); ++k) aFragmentos.push_back(Page(aPaginas, k)[0].AsHash());
    // Without a continuation number the item stayed whole and there is nothing to compare.
    if (!aFragmentos[0].Has("nPaginaContinuacion")) continue;  // it fits its box and stays whole
    EXPECT_EQ(test::ComprobarFragmentos(test::FuenteDeRuns(cTexto, aPartes), aFragmentos, "nRun"), "")
        << "round " << ronda << " [" << cTexto << "]";
  }
}

TEST(TMotorPaginacionTest, LifecycleAndByName) {
  // Options given to New are kept until End, which also clears lCreated and the break flag. A
  // non-hash passed to SetOpciones leaves the options empty.
  auto m = TMotorPaginacion::New(H({{"a", Value(1)}}));
  EXPECT_EQ(m->hOpciones.Len(), 1u);
  EXPECT_FALSE(m->lCreated);
  m->Create();
  m->SetIgnorarSaltosPagina(Value(true));
  m->End();
  EXPECT_TRUE(m->hOpciones.Empty());
  EXPECT_FALSE(m->lCreated || m->lIgnorarSaltosPagina);
  m->SetOpciones(Value(3));
  EXPECT_TRUE(m->hOpciones.Empty());

  // Send reaches the methods by name, and Paginar returns a document object that answers
  // TotalObjetos.
  ASSERT_TRUE(m->RespondsTo("Paginar"));
  std::vector<Value> args{H({{"ancho", Value(10)}}), A({Texto("t", "a")})};
  const Value doc = m->Send("Paginar", args);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc.AsObject()->Send("TotalObjetos", {}), Value(1));
  // An empty item list gives one empty page.
  EXPECT_EQ(m->Send("DividirObjetos", std::vector<Value>{A({})}), A({A({})}));
}

}  // namespace
}  // namespace zr
