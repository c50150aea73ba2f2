/*
 * Tests the document that holds rendered pages, either as hashes in memory or, once spooling is
 * on, as page files in the temp folder that leave only a one-key reference entry in aPaginas.
 * Pages go in through AddPagina and SetPagina and come out through GetPagina and GetPaginas. In
 * memory the caller's containers are shared, while spooled pages come back as fresh copies read
 * only from the document's own files. A marker set with SetMarcador picks items as pages are
 * stored, and text patches are applied on load without touching the file. Store and read failures
 * set a spool error that lasts until Create, and End, Create or destruction remove the page files
 * the document made.
 */
#include "engine/run/TDocumentoRenderizable.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "engine/values/Platform.h"
#include "tests/support/TempFolderScope.h"
#include "tests/support/ValueBuilders.h"
#include "tests/support/WorkingFolderScope.h"

namespace zr {
namespace {

using test::A;
using test::H;
using test::TempFolderScope;
using test::WorkingFolderScope;

using Doc = std::shared_ptr<TDocumentoRenderizable>;

// Create runs after New before any page is added; a later test shows that Create also drops pages
// and their files and restores the width of 210.
Doc NewDoc() {
  Doc d = TDocumentoRenderizable::New(Value(210), Value(297));
  d->Create();
  return d;
}

// An item with what a spooled page must keep: display decimals, a nil key,
// dates, a nested hash, keys in a given order.
Value Item(const std::string& cId, const std::string& cTexto) {
  return H({{"id", Value(cId)},
            {"tipo", Value("texto")},
            {"x", Value::Num(2.5, 2)},
            {"nada", Value()},
            {"fecha", Value(Date::FromYMD(2026, 12, 14))},
            {"hora", Value(Timestamp{Date::FromYMD(2026, 12, 14).julian, 45296789})},
            {"padding", H({{"l", Value::Num(1, 1)}})},
            {"texto", Value(cTexto)}});
}

// Ids run from prefix1 to prefixN and texts from "texto 1" to "texto N", so Items(3, "b") has an
// item with id b2 and text "texto 2", which the marker tests rely on.
Value Items(int n, const std::string& cPrefix = "t") {
  Array a;
  for (int i = 1; i <= n; ++i) a.Add(Item(cPrefix + std::to_string(i), "texto " + std::to_string(i)));
  return Value(a);
}

// Changes the "texto" of a page's first item through the handed-out page.
void SetFirstText(const Hash& hPagina, const char* cTexto) {
  // The copied Hash shares its content, so setting the key changes the item inside the page the
  // caller was handed.
  Hash hItem = hPagina.Get("objetos").AsArray()[0].AsHash();
  hItem.Set("texto", Value(cTexto));
}

std::string PageFile(const Doc& d, int nPagina) {
  // A spooled entry names its file under "__zrPageFile"; an in-memory page lacks the key, so the
  // tests read an empty path as "not stored".
  return HGet(d->aPaginas[static_cast<std::size_t>(nPagina - 1)], "__zrPageFile", Value("")).AsText();
}

std::vector<std::string> PageFiles(const TempFolderScope& tmp) {
  std::vector<std::string> a;
  // Only names starting with zrb_ir_ count as page files, so other entries such as "destino" are
  // ignored.
  for (const std::string& n : tmp.Names())
    if (n.starts_with("zrb_ir_")) a.push_back(n);
  return a;
}

std::vector<std::string> Names(const std::string& cFolder) {
  std::vector<std::string> a;
  for (const auto& x : std::filesystem::directory_iterator(cFolder)) a.push_back(x.path().filename().string());
  return a;
}

constexpr const char* cBytesAjenos = "datos de otro";

TEST(TDocumentoRenderizableTest, SizeModeAndAutoLimitSetters) {
  Doc d = NewDoc();
  // The comma in "210,5" is read as a decimal point, and a true second argument sets the height to
  // 1.0.
  d->SetTamano(Value("210,5"), Value(true));
  EXPECT_EQ(d->nAncho, 210.5);
  EXPECT_EQ(d->nAlto, 1.0);

  struct ModeCase {
    Value cMode;
    const char* expected;
  };
  for (const ModeCase& c : std::vector<ModeCase>{{Value("  CONTENT "), "content"},
                                                  {Value("contents"), "fixed"},
                                                  {Value(), "fixed"},
                                                  {Value(1), "fixed"},
                                                  {Value("content"), "content"}}) {
    // Resetting to content before each case shows that every value other than "content", after
    // trimming and lower-casing, switches the mode to fixed rather than leaving it unchanged.
    d->SetPaperHeightMode(Value("content"));
    d->SetPaperHeightMode(c.cMode);
    EXPECT_EQ(d->cPaperHeightMode, c.expected) << test::Expr(c.cMode);
  }

  struct LimitCase {
    Value nLimit;
    std::int64_t expected;
  };
  // The cases run in sequence on one document. The limit keeps its previous value for the text
  // "10" and for nil, clamps -5 to 0, and truncates 7.9 to 7.
  for (const LimitCase& c : std::vector<LimitCase>{{Value(12), 12},
                                                    {Value("10"), 12},
                                                    {Value(-5), 0},
                                                    {Value::Num(7.9, 1), 7},
                                                    {Value(), 7}}) {
    d->SetAutoPageSpooling(c.nLimit);
    EXPECT_EQ(d->nAutoSpoolObjectLimit, c.expected) << test::Expr(c.nLimit);
  }
}

TEST(TDocumentoRenderizableTest, PagesInMemoryAreTheCallersContainers) {
  Doc d = NewDoc();
  Value aItems = Items(2);
  // An in-memory page holds the caller's array itself, and a nil page becomes an empty object
  // list.
  d->AddPagina(aItems);
  d->AddPagina(Value());
  EXPECT_EQ(d->TotalPaginas(), 2);
  EXPECT_EQ(d->TotalObjetos(), 2);

  Hash p1 = d->GetPagina(Value(1));
  EXPECT_TRUE(p1.Get("objetos").AsArray().SameAs(aItems.AsArray()));
  SetFirstText(p1, "cambiado");
  EXPECT_EQ(d->GetPagina(Value(1)).Get("objetos").AsArray()[0].AsHash().Get("texto"), Value("cambiado"));
  EXPECT_TRUE(d->GetPaginas().SameAs(d->aPaginas));
  EXPECT_EQ(d->GetPagina(Value(2)).Get("objetos"), A({}));

  // Page numbers outside 1..2, fractional numbers, text and nil all give a new empty page without
  // setting the spool error.
  for (const Value& n : {Value(0), Value(3), Value::Num(2.5, 1), Value("1"), Value()})
    EXPECT_EQ(Value(d->GetPagina(n)), H({{"objetos", A({})}})) << test::Expr(n);
  EXPECT_FALSE(d->HasPageSpoolError());

  // Replacing recounts; updating content does not.
  EXPECT_TRUE(d->SetPagina(Value(2), H({{"objetos", Items(3)}})));
  EXPECT_EQ(d->TotalObjetos(), 5);
  // The count stays at 5 even though page 2 now holds one item.
  EXPECT_TRUE(d->ActualizarContenidoPagina(Value(2), H({{"objetos", Items(1)}})));
  EXPECT_EQ(d->TotalObjetos(), 5);
  // SetPagina refuses a page past the end and a value that is not a hash. SetParchesTextoPagina
  // refuses an in-memory page, so page 1 keeps its earlier text.
  EXPECT_FALSE(d->SetPagina(Value(3), H({{"objetos", A({})}})));
  EXPECT_FALSE(d->SetPagina(Value(1), A({})));
  EXPECT_FALSE(d->SetParchesTextoPagina(Value(1), A({H({{"nIndex", Value(1)}, {"uTexto", Value("x")}})})));
  EXPECT_EQ(d->GetPagina(Value(1)).Get("objetos").AsArray()[0].AsHash().Get("texto"), Value("cambiado"));
}

TEST(TDocumentoRenderizableTest, SpooledPagesComeBackEqualAndAsCopies) {
  TempFolderScope tmp;
  Doc mem = NewDoc();
  Doc spool = NewDoc();
  // Each of the three AddPagina calls writes one file with owner-only permissions, and each entry
  // left behind is a one-key hash.
  spool->EnablePageSpooling();
  for (int k = 1; k <= 3; ++k) {
    mem->AddPagina(Items(k, "p" + std::to_string(k)));
    spool->AddPagina(Items(k, "p" + std::to_string(k)));
  }
  EXPECT_TRUE(spool->IsPageSpooling());
  EXPECT_EQ(spool->TotalObjetos(), 6);
  EXPECT_EQ(PageFiles(tmp).size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(spool->aPaginas[static_cast<std::size_t>(k - 1)].AsHash().Len(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(PageFile(spool, k).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The loaded pages must equal the in-memory ones, down to "x" still showing two decimals.
  EXPECT_EQ(Value(spool->GetPaginas()), Value(mem->GetPaginas()));
  const Value x = spool->GetPagina(Value(2)).Get("objetos").AsArray()[0].AsHash().Get("x");
  EXPECT_EQ(NumberTextTrim(x.AsNumber()), "2.50");

  // Changing a loaded copy leaves what the next load returns unchanged.
  Hash copia = spool->GetPagina(Value(1));
  SetFirstText(copia, "perdido");
  EXPECT_EQ(Value(spool->GetPagina(Value(1))), Value(mem->GetPagina(Value(1))));
  EXPECT_FALSE(spool->HasPageSpoolError());
}

TEST(TDocumentoRenderizableTest, AutoLimitStoresEveryPageOnceReached) {
  TempFolderScope tmp;
  Doc d = NewDoc();
  // With a limit of 3 objects, page 1 (2 items) stays in memory. Page 2 raises the total to 3,
  // which starts spooling and also writes page 1 to a file. GetPaginas then builds a new list
  // instead of returning aPaginas.
  d->SetAutoPageSpooling(Value(3));
  Value p1 = Items(2);
  d->AddPagina(p1);
  EXPECT_FALSE(d->IsPageSpooling());
  EXPECT_TRUE(d->aPaginas[0].AsHash().Has("objetos"));
  d->AddPagina(Items(1));
  EXPECT_TRUE(d->IsPageSpooling());
  EXPECT_FALSE(PageFile(d, 1).empty());
  EXPECT_FALSE(PageFile(d, 2).empty());
  EXPECT_EQ(Value(d->GetPagina(Value(1))), H({{"objetos", Items(2)}}));
  EXPECT_FALSE(d->GetPaginas().SameAs(d->aPaginas));
}

TEST(TDocumentoRenderizableTest, TextPatchesApplyOnLoadAndGoWithARewrite) {
  TempFolderScope tmp;
  Doc d = NewDoc();
  d->EnablePageSpooling();
  d->AddPagina(Items(3));
  const std::string cFile = PageFile(d, 1);
  const std::string cBytes = ReadFile(cFile);
  // Index 2.7 reaches item 2, so the index is truncated. The number 12.5 is kept as the text
  // value. Index 9 lies outside the page, and the text index "1", the entry without uTexto and the
  // non-hash entry are all skipped, which leaves items 1 and 3 as stored.
  Value aParches = A({H({{"nIndex", Value::Num(2.7, 1)}, {"uTexto", Value::Num(12.5, 2)}}),
                      H({{"nIndex", Value(9)}, {"uTexto", Value("fuera")}}),
                      H({{"nIndex", Value("1")}, {"uTexto", Value("texto de indice")}}),
                      H({{"nIndex", Value(1)}}),
                      Value("no es un parche")});
  // The list is accepted even though it has skipped entries. A patch list that is not an array, or
  // a page that does not exist, is refused.
  EXPECT_TRUE(d->SetParchesTextoPagina(Value(1), aParches));
  EXPECT_FALSE(d->SetParchesTextoPagina(Value(1), Value("x")));
  EXPECT_FALSE(d->SetParchesTextoPagina(Value(2), aParches));
  // Two loads give the same result, so the patches stay with the document and are applied on every
  // load.
  for (int vez = 0; vez < 2; ++vez) {
    Array aItems = d->GetPagina(Value(1)).Get("objetos").AsArray();
    EXPECT_EQ(aItems[0].AsHash().Get("texto"), Value("texto 1"));
    EXPECT_EQ(aItems[1].AsHash().Get("texto"), Value::Num(12.5, 2));
    EXPECT_EQ(aItems[2].AsHash().Get("texto"), Value("texto 3"));
  }
  EXPECT_EQ(ReadFile(cFile), cBytes);  // patches never reach the file
  EXPECT_EQ(d->TotalObjetos(), 3);

  // Rewriting the page reuses its file name and drops the patches: the new content comes back
  // unpatched and the count becomes 2.
  EXPECT_TRUE(d->SetPagina(Value(1), H({{"objetos", Items(2, "n")}})));
  EXPECT_EQ(PageFile(d, 1), cFile);
  EXPECT_EQ(Value(d->GetPagina(Value(1))), H({{"objetos", Items(2, "n")}}));
  EXPECT_EQ(d->TotalObjetos(), 2);
  EXPECT_EQ(PageFiles(tmp).size(), 1u);
}

// What a marker picks as a page is stored, as "position formula id" lines.
std::vector<std::string> Marks(const Doc& d, int nPagina) {
  // A null list becomes "none", which tells "no mark list" apart from an empty one.
  const auto* a = d->GetElementosMarcados(Value(nPagina));
  if (a == nullptr) return {"none"};
  std::vector<std::string> out;
  for (const auto& m : *a) out.push_back(std::to_string(m.nPosicion) + " " + *m.cFormula + " " + m.cId);
  return out;
}

TEST(TDocumentoRenderizableTest, MarkedItemsFollowTheStoredPage) {
  TempFolderScope tmp;
  Doc d = NewDoc();
  d->AddPagina(Items(3, "antes"));  // stored before any marker: no marks
  // The marker fills the formula and id for each item and picks the item by returning true; here
  // it picks ids ending in 2.
  d->SetMarcador([](const Hash& h, std::string& cFormula, std::string& cId) {
    cFormula = "f(" + h.Get("texto").AsText() + ")";
    cId = h.Get("id").AsText();
    return cId.ends_with("2");
  });
  d->AddPagina(Items(2, "memoria"));
  EXPECT_EQ(Marks(d, 2), std::vector<std::string>{"none"});  // still in memory
  // Marks exist only for stored pages. Enabling spooling writes pages 1 and 2 and marks them as
  // well, including page 1, which was added before the marker was set.
  d->EnablePageSpooling();
  d->AddPagina(Items(3, "b"));
  // Positions count from 1, so the second item is marked with 2.
  EXPECT_EQ(Marks(d, 1), (std::vector<std::string>{"2 f(texto 2) antes2"}));
  EXPECT_EQ(Marks(d, 2), (std::vector<std::string>{"2 f(texto 2) memoria2"}));
  EXPECT_EQ(Marks(d, 3), (std::vector<std::string>{"2 f(texto 2) b2"}));
  // Marks dereferences cFormula, so this compares the stored formula references: pages 1 and 3
  // share one copy of "f(texto 2)".
  EXPECT_EQ(d->GetElementosMarcados(Value(1))->front().cFormula,
            d->GetElementosMarcados(Value(3))->front().cFormula);  // one copy of a formula

  // A rewrite marks the new content; a page with nothing picked has no marks.
  EXPECT_TRUE(d->SetPagina(Value(3), H({{"objetos", A({Item("x1", "uno")})}})));
  // A stored page with nothing picked gives an empty list, while page 9, which does not exist,
  // gives no list.
  EXPECT_EQ(Marks(d, 3), std::vector<std::string>{});
  EXPECT_EQ(Marks(d, 9), std::vector<std::string>{"none"});

  // A vanished file has no marks: the caller loads the page and meets the
  // spool error.
  std::filesystem::remove(PageFile(d, 2));
  EXPECT_EQ(Marks(d, 2), std::vector<std::string>{"none"});
  d->End();
  EXPECT_TRUE(PageFiles(tmp).empty());
}

// With a state key, a marked item's state moves from the page file to its
// mark: the caller's page keeps it, the stored and loaded page does not, and
// unmarked items keep the key.
TEST(TDocumentoRenderizableTest, MarkedItemsKeepTheirStateBesideTheFile) {
  TempFolderScope tmp;
  Doc d = NewDoc();
  // The marker picks t1 and t2 but not t3, and "estado" is the state key.
  d->SetMarcador(
      [](const Hash& h, std::string& cFormula, std::string& cId) {
        cFormula = "f";
        cId = h.Get("id").AsText();
        return cId != "t3";
      },
      "estado");
  Array aItems = Items(3).AsArray();
  for (std::size_t i = 0; i < 3; ++i) {
    // t2 (i == 1) gets no state, so only items 1 and 3 carry one.
    if (i == 1) continue;
    Hash hItem = aItems[i].AsHash();  // shared: changes the item
    hItem.Set("estado", H({{"SUM.TOT", Value(static_cast<int>(i) + 10)}}));
  }
  // A deep clone is the baseline, because aItems shares its items with the hashes just changed.
  const Value aAntes = Value(aItems).Clone();
  d->EnablePageSpooling();
  d->AddPagina(Value(aItems));
  ASSERT_FALSE(PageFile(d, 1).empty());
  EXPECT_EQ(Value(aItems), aAntes);  // the caller's items are untouched

  const auto* aMarcas = d->GetElementosMarcados(Value(1));
  ASSERT_NE(aMarcas, nullptr);
  ASSERT_EQ(aMarcas->size(), 2u);
  // Marks follow item order: t1 carries its state {SUM.TOT: 10}, and t2 carries nil.
  EXPECT_EQ((*aMarcas)[0].xEstado, H({{"SUM.TOT", Value(10)}}));
  EXPECT_TRUE((*aMarcas)[1].xEstado.IsNil());  // t2 had no state

  const Array aLeidos = d->GetPagina(Value(1)).Get("objetos").AsArray();
  ASSERT_EQ(aLeidos.Len(), 3u);
  // Item 1's state went to its mark rather than the file. Item 2 had none, and item 3 was not
  // picked, so it is stored with its state of 12.
  EXPECT_FALSE(aLeidos[0].AsHash().Has("estado"));
  EXPECT_EQ(aLeidos[1], aAntes.AsArray()[1]);
  EXPECT_EQ(aLeidos[2], aAntes.AsArray()[2]);  // not picked: stored as it was
  Hash hSinEstado = aAntes.AsArray()[0].AsHash().Clone();
  hSinEstado.Del("estado");
  EXPECT_EQ(aLeidos[0], Value(hSinEstado));
  d->End();
}

TEST(TDocumentoRenderizableTest, EndAndDestructorRemoveEveryPageFile) {
  TempFolderScope tmp;
  {
    Doc d = NewDoc();
    // Page 1 stays in memory until EnablePageSpooling writes it. SetPagina then rewrites page 1
    // into that same file, so there are two files in all.
    d->AddPagina(Items(2));
    d->EnablePageSpooling();
    d->AddPagina(Items(1));
    d->SetPagina(Value(1), H({{"objetos", Items(1)}}));
    EXPECT_EQ(PageFiles(tmp).size(), 2u);
    d->End();
    EXPECT_TRUE(PageFiles(tmp).empty());
    // Besides removing files, End empties the page list, zeroes the width and turns spooling off.
    EXPECT_EQ(d->TotalPaginas(), 0);
    EXPECT_EQ(d->nAncho, 0.0);
    EXPECT_FALSE(d->IsPageSpooling());
  }
  {
    Doc d = NewDoc();
    d->EnablePageSpooling();
    d->AddPagina(Items(1));
    d->AddPagina(Items(1));
    // A caller that overwrites an entry leaves the document's file unnamed.
    d->aPaginas[0] = H({{"objetos", A({})}});
    EXPECT_EQ(PageFiles(tmp).size(), 2u);
  }  // dropped without End
  // The destructor removes both files, including the one no entry names any more, so the document
  // keeps its own record of the files it made.
  EXPECT_TRUE(PageFiles(tmp).empty());
  {
    Doc d = NewDoc();
    d->EnablePageSpooling();
    d->AddPagina(Items(1));
    d->Create();  // drops the pages and their files
    EXPECT_TRUE(PageFiles(tmp).empty());
    EXPECT_EQ(d->nAncho, 210.0);
  }
}

// Every regular file of the folder with its bytes, and every other entry by
// name: what "no file changed" compares.
std::map<std::string, std::string> Snapshot(const TempFolderScope& tmp) {
  std::map<std::string, std::string> m;
  for (const std::string& n : tmp.Names()) {
    const std::string cRuta = tmp.Path() + "/" + n;
    // symlink_status keeps links and FIFOs from being followed, so they are recorded only by name
    // and a FIFO is never opened for reading.
    m[n] = std::filesystem::is_regular_file(std::filesystem::symlink_status(cRuta)) ? ReadFile(cRuta)
                                                                                    : "(not a file)";
  }
  return m;
}

TEST(TDocumentoRenderizableTest, APageIsReadOnlyFromItsOwnFile) {
  // Each case tampers with page 1 of a document of two spooled pages.
  struct Case {
    const char* name;
    // Changes the folder or the entry for page 1 after both pages are stored.
    std::function<void(const Doc&, const TempFolderScope&)> tamper;
    bool lReferencia;  // the entry itself names another file
    std::vector<std::string> aRestantes;  // page files left after End
  };
  const Case cases[] = {
      {"reference to the sibling's file",
       [](const Doc& d, const TempFolderScope&) { d->aPaginas[0] = H({{"__zrPageFile", Value(PageFile(d, 2))}}); },
       true, {}},
      {"reference to a file of no page",
       [](const Doc& d, const TempFolderScope& tmp) {
         ASSERT_TRUE(WriteFile(tmp.Path() + "/zrb_ir_ajeno", cBytesAjenos));
         d->aPaginas[0] = H({{"__zrPageFile", Value(tmp.Path() + "/zrb_ir_ajeno")}});
       },
       true, {"zrb_ir_ajeno"}},
      {"own file swapped for a link to the sibling's file",
       [](const Doc& d, const TempFolderScope&) {
         ASSERT_TRUE(DeleteFile(PageFile(d, 1)));
         std::filesystem::create_symlink(PageFile(d, 2), PageFile(d, 1));
       },
       false, {}},
      {"own file swapped for a FIFO",
       [](const Doc& d, const TempFolderScope&) {
         ASSERT_TRUE(DeleteFile(PageFile(d, 1)));
         ASSERT_EQ(::mkfifo(PageFile(d, 1).c_str(), 0600), 0);
       },
       false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolderScope tmp;
    Doc d = NewDoc();
    // Picking every item gives each stored page a mark list, so "none" for page 1 shows the
    // tampered page lost its marks.
    d->SetMarcador([](const Hash&, std::string& cFormula, std::string& cId) {
      cFormula = "f";
      cId = "id";
      return true;
    });
    d->EnablePageSpooling();
    d->AddPagina(Items(2, "uno"));
    d->AddPagina(Items(3, "dos"));
    c.tamper(d, tmp);
    // The snapshot proves that loading page 1 neither reads into nor changes any file, whether it
    // is a sibling's file, a foreign file or a special one.
    const auto aAntes = Snapshot(tmp);

    EXPECT_EQ(Marks(d, 1), std::vector<std::string>{"none"});
    EXPECT_EQ(Value(d->GetPagina(Value(1))), H({{"objetos", A({})}}));
    EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorRecuperar);
    EXPECT_EQ(Value(d->GetPagina(Value(2))), H({{"objetos", Items(3, "dos")}}));
    EXPECT_EQ(Snapshot(tmp), aAntes);

    if (c.lReferencia) {
      // Storing over the reference rewrites no file: the new page stays in
      // memory.
      EXPECT_FALSE(d->SetParchesTextoPagina(Value(1), A({})));
      // Clearing the error leaves kErrorGuardar from this SetPagina as the only error to check.
      d->cSpoolError.clear();
      Value hNueva = H({{"objetos", Items(1, "nueva")}});
      // SetPagina still succeeds and keeps the caller's hash itself as the entry, without writing
      // over the referenced file.
      EXPECT_TRUE(d->SetPagina(Value(1), hNueva));
      EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorGuardar);
      EXPECT_TRUE(d->aPaginas[0].AsHash().SameAs(hNueva.AsHash()));
      EXPECT_EQ(Snapshot(tmp), aAntes);
      EXPECT_EQ(Value(d->GetPagina(Value(2))), H({{"objetos", Items(3, "dos")}}));
      EXPECT_EQ(Marks(d, 2).size(), 3u);
    }
    d->End();
    // End removes only files the document created, so a foreign file survives with its bytes.
    EXPECT_EQ(PageFiles(tmp), c.aRestantes);
    for (const std::string& n : c.aRestantes) EXPECT_EQ(ReadFile(tmp.Path() + "/" + n), cBytesAjenos);
  }
}

TEST(TDocumentoRenderizableTest, ReferencesPutInTheListAreNeitherStoredNorRead) {
  TempFolderScope tmp;
  const std::string cAjeno = tmp.Path() + "/zrb_ir_ajeno";
  ASSERT_TRUE(WriteFile(cAjeno, cBytesAjenos));
  Value hRef = H({{"__zrPageFile", Value(cAjeno)}});
  Doc d = NewDoc();
  d->AddPagina(Items(1));
  // While nothing spools, a reference entry is kept as given. EnablePageSpooling later stores only
  // page 2 and leaves the entry untouched without any error.
  EXPECT_TRUE(d->SetPagina(Value(1), hRef));  // kept as it is while nothing spools
  d->AddPagina(Items(1));
  d->EnablePageSpooling();
  EXPECT_TRUE(d->aPaginas[0].AsHash().SameAs(hRef.AsHash()));
  EXPECT_FALSE(PageFile(d, 2).empty());
  EXPECT_FALSE(d->HasPageSpoolError());
  EXPECT_EQ(Value(d->GetPagina(Value(1))), H({{"objetos", A({})}}));
  EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorRecuperar);
  d->End();
  EXPECT_EQ(ReadFile(cAjeno), cBytesAjenos);
  EXPECT_EQ(PageFiles(tmp), std::vector<std::string>{"zrb_ir_ajeno"});
}

TEST(TDocumentoRenderizableTest, PageFilesKeepTheirPlaceUnderARelativeTmpdir) {
  TempFolderScope tmp;
  WorkingFolderScope cwd;
  ASSERT_TRUE(MakeDirectory(tmp.Path() + "/rel"));
  ASSERT_TRUE(cwd.MoveTo(tmp.Path()));
  // "rel" is relative to the working folder at the moment spooling starts, inside the temp folder.
  setenv("TMPDIR", "rel", 1);
  Doc d = NewDoc();
  d->AddPagina(Items(2));
  d->EnablePageSpooling();
  d->AddPagina(Items(1));
  const std::string cFile = PageFile(d, 1);
  // The file path is made absolute, so it still works after the working folder moves to "/".
  EXPECT_EQ(cFile.front(), '/');
  ASSERT_TRUE(cwd.MoveTo("/"));

  EXPECT_EQ(Value(d->GetPagina(Value(1))), H({{"objetos", Items(2)}}));
  EXPECT_TRUE(d->SetPagina(Value(2), H({{"objetos", Items(3, "n")}})));
  EXPECT_EQ(Value(d->GetPagina(Value(2))), H({{"objetos", Items(3, "n")}}));
  d->AddPagina(Items(1, "tras"));  // a relative TMPDIR now names another folder
  EXPECT_EQ(Value(d->GetPagina(Value(3))), H({{"objetos", Items(1, "tras")}}));
  EXPECT_FALSE(d->HasPageSpoolError());
  EXPECT_EQ(PageFile(d, 1), cFile);
  d->End();
  EXPECT_FALSE(std::filesystem::exists(cFile));
  // End removes every file, including page 3's file in the other folder, and leaves "rel" empty.
  EXPECT_EQ(Names(tmp.Path() + "/rel"), std::vector<std::string>{});
}

// An item with `levels` hashes nested one in the other, and its depth.
Value DeepItem(int levels) {
  // DeepItem(n) holds n hashes in all, counting the innermost, so Depth(DeepItem(n)) gives n.
  Hash inner;
  inner.Set("texto", Value("fondo"));
  for (int i = 1; i < levels; ++i) {
    Hash outer;
    outer.Set("hijo", Value(inner));
    inner = outer;
  }
  return Value(inner);
}

int Depth(const Value& item) {
  int n = 1;
  for (Value x = item; x.AsHash().Has("hijo"); x = x.AsHash().Get("hijo")) ++n;
  return n;
}

TEST(TDocumentoRenderizableTest, APageTooDeepToStoreWholeStaysInMemory) {
  TempFolderScope tmp;
  Doc d = NewDoc();
  // Pages 1 and 3 hold a 1200-level item and cannot be written. They stay in memory, with page 1
  // still holding the caller's array, while pages 2 and 4 get files.
  Value aHondos = A({Item("a", "plano"), DeepItem(1200)});
  d->AddPagina(aHondos);        // in memory, then met by EnablePageSpooling
  d->AddPagina(Items(1));
  d->EnablePageSpooling();
  d->AddPagina(A({DeepItem(1200)}));  // met by AddPagina
  d->AddPagina(Items(1, "b"));
  EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorGuardar);
  EXPECT_TRUE(PageFile(d, 1).empty());
  EXPECT_TRUE(PageFile(d, 3).empty());
  EXPECT_EQ(PageFiles(tmp).size(), 2u);  // pages 2 and 4 only
  EXPECT_TRUE(d->GetPagina(Value(1)).Get("objetos").AsArray().SameAs(aHondos.AsArray()));
  EXPECT_EQ(Depth(d->GetPagina(Value(3)).Get("objetos").AsArray()[0]), 1200);
  // The count is 2 + 1 + 1 + 1 = 5, so pages that stayed in memory still count.
  EXPECT_EQ(d->TotalObjetos(), 5);

  // Over a stored page (met by SetPagina): its old file goes, the page
  // stays whole in memory.
  d->cSpoolError.clear();
  const std::string cFile2 = PageFile(d, 2);
  EXPECT_TRUE(d->SetPagina(Value(2), H({{"objetos", A({DeepItem(1200)})}})));
  EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorGuardar);
  EXPECT_FALSE(std::filesystem::exists(cFile2));
  EXPECT_EQ(Depth(d->GetPagina(Value(2)).Get("objetos").AsArray()[0]), 1200);
  // One item replaces one item, so the count stays at 5.
  EXPECT_EQ(d->TotalObjetos(), 5);

  // An item as deep as a page file holds (998 levels under the page and its
  // item list) is stored as usual.
  d->cSpoolError.clear();
  // 998 levels plus the page and its item list make 1000, which still fits in a file, unlike 1200.
  d->AddPagina(A({DeepItem(998)}));
  EXPECT_FALSE(PageFile(d, 5).empty());
  EXPECT_EQ(Depth(d->GetPagina(Value(5)).Get("objetos").AsArray()[0]), 998);
  EXPECT_FALSE(d->HasPageSpoolError());
  d->End();
  EXPECT_TRUE(PageFiles(tmp).empty());
}

TEST(TDocumentoRenderizableTest, SpoolFailuresKeepTheirMessageAndLoseNoPage) {
  TempFolderScope tmp;
  Doc d = NewDoc();
  d->EnablePageSpooling();
  d->AddPagina(Items(2));
  d->AddPagina(Items(1));
  d->AddPagina(Items(1));

  // A vanished file: an empty page and the load error, not the reference.
  ASSERT_TRUE(DeleteFile(PageFile(d, 1)));
  EXPECT_EQ(Value(d->GetPagina(Value(1))), H({{"objetos", A({})}}));
  EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorRecuperar);
  // A failed load leaves the entry still naming its file.
  EXPECT_FALSE(PageFile(d, 1).empty());

  // A later good load does not clear it; Create does.
  EXPECT_EQ(Value(d->GetPagina(Value(2))), H({{"objetos", Items(1)}}));
  EXPECT_TRUE(d->HasPageSpoolError());

  // A corrupt file.
  ASSERT_TRUE(WriteFile(PageFile(d, 2), "ZRV1\x07"));
  EXPECT_EQ(Value(d->GetPagina(Value(2))), H({{"objetos", A({})}}));

  // A file swapped for a link: the store fails, the link goes, its target
  // stays untouched and the page stays in memory.
  const std::string cDestino = tmp.Path() + "/destino";
  ASSERT_TRUE(WriteFile(cDestino, "intacto"));
  const std::string cFile3 = PageFile(d, 3);
  ASSERT_TRUE(DeleteFile(cFile3));
  std::filesystem::create_symlink(cDestino, cFile3);
  d->cSpoolError.clear();
  Value hNueva = H({{"objetos", Items(2, "nueva")}});
  EXPECT_TRUE(d->SetPagina(Value(3), hNueva));
  EXPECT_EQ(d->GetPageSpoolError(), TDocumentoRenderizable::kErrorGuardar);
  EXPECT_EQ(ReadFile(cDestino), "intacto");
  EXPECT_FALSE(std::filesystem::is_symlink(cFile3));
  // The page is not written, so GetPagina hands back the very hash given to SetPagina.
  EXPECT_TRUE(Value(d->GetPagina(Value(3))).AsHash().SameAs(hNueva.AsHash()));

  // Create clears the error and removes the remaining files, leaving none.
  d->Create();
  EXPECT_FALSE(d->HasPageSpoolError());
  EXPECT_EQ(PageFiles(tmp).size(), 0u);
}

TEST(TDocumentoRenderizableTest, DataTablesAndByName) {
  Doc d = NewDoc();
  // The non-hash entry is skipped. Two tables share cId "b", and the first one wins.
  Value aTablas = A({Value("no"), H({{"cId", Value("a")}}), H({{"cId", Value("b")}, {"n", Value(1)}}),
                     H({{"cId", Value("b")}, {"n", Value(2)}})});
  d->SetDataTables(aTablas);
  EXPECT_TRUE(d->GetDataTables().SameAs(aTablas.AsArray()));
  EXPECT_EQ(HGet(d->GetDataTable(Value("b")), "n"), Value(1));
  // The name lookup is case-sensitive, and an empty name gives nil.
  EXPECT_TRUE(d->GetDataTable(Value("B")).IsNil());
  EXPECT_TRUE(d->GetDataTable(Value("")).IsNil());
  // A value that is not an array leaves an empty table list.
  d->SetDataTables(Value(3));
  EXPECT_TRUE(d->GetDataTables().Empty());

  // RespondsTo is false for a name the document does not handle. Send calls a method by name with
  // an argument vector, and its result returns as a Value.
  ASSERT_TRUE(d->RespondsTo("GetDataTables"));
  EXPECT_FALSE(d->RespondsTo("Paginar"));
  std::vector<Value> args{Items(2)};
  d->Send("AddPagina", args);
  EXPECT_EQ(d->Send("TotalObjetos", {}), Value(2));
  EXPECT_TRUE(d->Send("GetDataTables", {}).IsArray());
}

}  // namespace
}  // namespace zr
