/*
 * Tests TPlantilla from the outside. It is built either with a path, whose file is read at Create,
 * or with a content hash given through SetData before Create. Results are then read through
 * GetData, GetPagina, GetObjetos, the variable hashes and oDocumento. File cases cover malformed
 * bytes, missing paths, a size limit and exhausted memory, and an unreadable file must give the
 * empty template with the page kEmptyPage. Content cases cover legacy keys converted into the
 * document while GetData keeps the raw hash, current keys kept as given, queries with no document,
 * a second Create and dispatch by operation name.
 */
#include "engine/templates/TPlantilla.h"

#include "engine/objects/TObjectBase.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/values/Platform.h"
#include "tests/support/ValueBuilders.h"
#include "tests/support/LimiteMemoria.h"

namespace zr {
namespace {

using test::A;
using test::H;

// A template file with the given bytes, deleted when the case ends.
class TempTemplate {
 public:
  // The file gets a fresh temporary name and the bytes are written as given, so a case can hold
  // empty, binary or malformed content.
  explicit TempTemplate(std::string_view bytes) : path_(CreateTempFile("zr_tpl_", ".json")) {
    WriteFile(path_, bytes);
  }
  // Deleting in the destructor removes the file at the end of each loop iteration, so no case sees
  // another case's file.
  ~TempTemplate() { DeleteFile(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Content mode: the hash goes in through SetData before Create builds oDocumento from it. Calling
// End is left to the caller.
std::shared_ptr<TPlantilla> FromContent(const Value& h) {
  auto p = TPlantilla::New();
  p->SetData(h);
  p->Create();
  return p;
}

// The page expected from GetPagina whenever no size could be read: 210 by 297 with the default
// design height, bottom margin and unit.
const Value kEmptyPage = H({{"ancho", 210}, {"alto", 297}, {"modoAlto", "fixed"}, {"altoDiseno", 250},
                            {"margenInferiorContinuo", 5}, {"unidad", "mm"}});

TEST(TPlantillaTest, TemplateFiles) {
  // One valid template. Its name and its width of 100, which must reach GetPagina as ancho, are
  // checked in the readable cases.
  const std::string tpl = R"({"cTemplateName": "Ruta", "nPaperWidth": 100, "aObjects": []})";
  struct Case {
    const char* name;
    std::string bytes;
    const char* templateName;  // nullptr: the file gives an empty template
  };
  // Only these read: the plain text, one leading byte-order mark, text after the object, a
  // trailing end-of-file mark and leading blanks. An array, a bare number, a cut object, two
  // marks, blanks only or nothing at all give the empty template.
  const Case cases[] = {
      {"plain", tpl, "Ruta"},
      {"empty", "", nullptr},
      {"blanks", " \r\n\t ", nullptr},
      {"array", "[" + tpl + "]", nullptr},
      {"number", "12", nullptr},
      {"no json", "cTemplateName=Ruta", nullptr},
      {"cut", tpl.substr(0, tpl.size() - 1), nullptr},
      {"byte-order mark", "\xEF\xBB\xBF" + tpl, "Ruta"},
      {"byte-order mark only", "\xEF\xBB\xBF", nullptr},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + tpl, nullptr},
      {"user section", tpl + "\r\n[UserSection]\r\nCLAVE=1\r\n", "Ruta"},
      {"end of file mark", tpl + "\x1A", "Ruta"},
      {"end of file mark only", "\x1A", nullptr},
      {"leading blanks", "\r\n  " + tpl, "Ruta"},
  };
  for (const Case& c : cases) {
    TempTemplate file(c.bytes);
    // Path mode: the constructor argument is the path, and Create reads the file.
    auto p = TPlantilla::New(Value(file.path()));
    p->Create();
    if (c.templateName) {
      EXPECT_EQ(p->GetData().Get("cTemplateName"), Value(c.templateName)) << c.name;
      EXPECT_EQ(p->oDocumento->cTemplateName, c.templateName) << c.name;
      EXPECT_EQ(p->GetPagina().Get("ancho"), Value(100)) << c.name;
    } else {
      // An unreadable file still leaves a document, named Documento with the default page, while
      // GetData stays empty.
      EXPECT_TRUE(p->GetData().Empty()) << c.name;
      EXPECT_EQ(p->oDocumento->cTemplateName, "Documento") << c.name;
      EXPECT_EQ(Value(p->GetPagina()), kEmptyPage) << c.name;
    }
    p->End();
  }
  // A missing file, and a path that names a folder.
  for (const std::string& path : {std::string("/nonexistent/zr_tpl.json"), TempFolder()}) {
    // Neither path has a file to read, so the result matches the unreadable-file cases and also
    // has no objects.
    auto p = TPlantilla::New(Value(path));
    p->SetData(H({{"cTemplateName", "content"}}));  // path mode replaces it
    p->Create();
    EXPECT_TRUE(p->GetData().Empty()) << path;
    EXPECT_EQ(Value(p->GetPagina()), kEmptyPage) << path;
    EXPECT_TRUE(p->GetObjetos().Empty()) << path;
  }
}

// A template file followed by NUL bytes up to `size`: truncate extends a file
// without writing it, so even 100 GB take no disk.
void Extend(const TempTemplate& file, std::uint64_t size) {
  // truncate returns 0 on success. A failed ASSERT here returns only from this helper, and the
  // calling test goes on.
  ASSERT_EQ(::truncate(file.path().c_str(), static_cast<off_t>(size)), 0);
}

// A template with one object, so GetObjetos shows whether the file was read: one object if it was,
// none if it was not.
const std::string kConObjeto =
    R"({"cTemplateName": "Grande", "aObjects": [{"cType": "TText", "cName": "t1"}]})";

// A file above the size limit reads as an unreadable one: not read at all,
// an empty template. A file of exactly the limit is read.
TEST(TPlantillaTest, TemplateFilesAboveTheSizeLimitAreNotRead) {
  // The default limit is 256 MiB, well below the 100 GB file used at the end of the test.
  EXPECT_EQ(TPlantilla::kMaxBytesFicheroDefecto, 256u * 1024 * 1024);
  TempTemplate file(kConObjeto);
  // The file is now kConObjeto followed by 100 NUL bytes. The case at the limit shows that those
  // bytes do not stop it from parsing.
  Extend(file, kConObjeto.size() + 100);
  struct Case {
    std::uint64_t limit;
    bool read;
  };
  // The limit is inclusive. With the file at size+100 bytes, a limit of size+100 reads it and a
  // limit of size+99 rejects it.
  for (const Case& c : {Case{kConObjeto.size() + 100, true}, Case{kConObjeto.size() + 99, false}}) {
    auto p = TPlantilla::New(Value(file.path()));
    // SetMaxBytesFichero returns the template itself, so the getter can be chained to confirm the
    // stored value.
    EXPECT_EQ(p->SetMaxBytesFichero(c.limit).GetMaxBytesFichero(), c.limit);
    p->Create();
    EXPECT_EQ(p->GetObjetos().Len(), c.read ? 1u : 0u) << c.limit;
    EXPECT_EQ(p->oDocumento->cTemplateName, c.read ? "Grande" : "Documento") << c.limit;
    p->End();
  }
  // 100 GB under the default limit.
  Extend(file, std::uint64_t{100} << 30);
  // 100 << 30 bytes is above the default limit, so Create gives the empty template with the
  // default page.
  auto p = TPlantilla::New(Value(file.path()));
  p->Create();
  EXPECT_TRUE(p->GetData().Empty());
  EXPECT_TRUE(p->GetObjetos().Empty());
  EXPECT_EQ(Value(p->GetPagina()), kEmptyPage);
  p->End();
}

// Memory that cannot be had while a template is read gives the empty template:
// a 1 GB file under a raised limit, in a child process limited to 512 MB of
// address space. (The address sanitizer reserves far more than that, so it is
// left out there.)
TEST(TPlantillaTest, MemoryThatCannotBeHadGivesTheEmptyTemplate) {
#ifdef ZR_TEST_ASAN
  GTEST_SKIP() << "an address-space limit does not work under the address sanitizer";
#else
  TempTemplate file(kConObjeto);
  // 1 << 30 is 1 GiB. The limit inside check is raised to 2 GiB so the size check passes and only
  // memory can fail.
  Extend(file, std::uint64_t{1} << 30);
  const auto check = [&file] {
    auto p = TPlantilla::New(Value(file.path()));
    p->SetMaxBytesFichero(std::uint64_t{2} << 30);
    p->Create();
    // True only when the failed read left both the raw data and the object list empty.
    return p->GetData().Empty() && p->GetObjetos().Empty();
  };
  // EXPECT_EXIT runs the call in a child process and passes only if the child exits with code 0.
  // 512 << 20 is 512 MiB.
  EXPECT_EXIT(prueba::ComprobarConMemoriaLimitada(std::uint64_t{512} << 20, check), ::testing::ExitedWithCode(0), "");
#endif
}

// One number beyond the range of a double costs neither the template nor the
// page: the size reads as infinity and the page keeps its default size.
TEST(TPlantillaTest, SizesBeyondTheRangeOfADoubleCountAsAbsent) {
  struct Case {
    const char* json;
    double width, height;
  };
  // Each JSON puts 1e400 or -1e400 next to valid keys. A width or height out of range falls back
  // to 210 or 297, and the legacy case keeps its valid alto of 100.
  const Case cases[] = {
      {R"({"cTemplateName":"H","nPaperWidth":1e400,"aObjects":[{"cType":"TLine","cId":"l1"}]})", 210, 297},
      {R"({"cTemplateName":"H","nPaperWidth":80,"nPaperHeight":-1e400,"aObjects":[{"cType":"TLine","cId":"l1"}]})",
       80, 297},
      {R"({"cTemplateName":"H","nDesignHeight":1e400,"nContinuousBottomMargin":-1e400,"aObjects":[{"cType":"TLine","cId":"l1"}]})",
       210, 297},
      // The older layout takes its page from "pagina".
      {R"({"nombre":"H","pagina":{"ancho":1e400,"alto":100},"objetos":[{"tipo":"TLine","id":"l1"}]})", 210, 100},
  };
  for (const Case& c : cases) {
    TempTemplate file(c.json);
    auto p = TPlantilla::New(Value(file.path()));
    p->Create();
    EXPECT_EQ(p->oDocumento->cTemplateName, "H") << c.json;
    // The object survives in every case, so an out-of-range number spoils only its own key.
    EXPECT_EQ(p->GetObjetos().Len(), 1u) << c.json;
    const Hash page = p->GetPagina();
    EXPECT_EQ(page.Get("ancho").Num(), c.width) << c.json;
    EXPECT_EQ(page.Get("alto").Num(), c.height) << c.json;
    // Design height and bottom margin stay at 250 and 5 even when the third case gives them as
    // infinities.
    EXPECT_EQ(page.Get("altoDiseno").Num(), 250) << c.json;
    EXPECT_EQ(page.Get("margenInferiorContinuo").Num(), 5) << c.json;
    p->End();
  }
}

TEST(TPlantillaTest, LegacyTemplatesAreConverted) {
  struct Case {
    Value tpl;
    const char* name;
    Value width;
    Value height;
    const char* format;
    const char* orientation;
  };
  // A legacy page of 100 by 50 gives custom and landscape. No page gives A4 portrait at 210 by
  // 297. The text page A4 with name 7 gives A4 and the name "7". Width "148,0" reads with a
  // decimal comma as 148, and a nil height as 0.
  const Case cases[] = {
      {H({{"nombre", "Factura"}, {"pagina", H({{"ancho", 100}, {"alto", 50}})}}), "Factura", Value(100), Value(50),
       "custom", "landscape"},
      {H({}), "Documento", Value(210), Value(297), "a4", "portrait"},
      {H({{"pagina", "A4"}, {"nombre", 7}}), "7", Value(210), Value(297), "a4", "portrait"},
      {H({{"pagina", H({{"ancho", "148,0"}, {"alto", Value()}})}}), "Documento", Value::Num(148, 1), Value(0),
       "custom", "landscape"},
      // Without an "aObjects" array every current key is lost.
      {H({{"cTemplateName", "Nueva"}, {"cDocumentKind", "label"}, {"nPaperWidth", 80}, {"aObjects", Value()},
          {"hUserVars", H({{"X", H({})}})}, {"hLayers", A({H({{"cName", "Fondo"}})})}}),
       "Documento", Value(210), Value(297), "a4", "portrait"},
  };
  for (const Case& c : cases) {
    auto p = FromContent(c.tpl);
    const TDocument& d = *p->oDocumento;
    EXPECT_EQ(d.cTemplateName, c.name) << test::Expr(c.tpl);
    EXPECT_EQ(Value(d.nPaperWidth), c.width) << test::Expr(c.tpl);
    EXPECT_EQ(Value(d.nPaperHeight), c.height) << test::Expr(c.tpl);
    EXPECT_EQ(d.cPaperFormat, c.format) << test::Expr(c.tpl);
    EXPECT_EQ(d.cPaperOrientation, c.orientation) << test::Expr(c.tpl);
    EXPECT_FALSE(p->IsLabelDocument());
    EXPECT_TRUE(p->GetUserVars().Empty());
    // Every converted document ends with exactly one layer, including the case whose own hLayers
    // was dropped.
    EXPECT_EQ(Value(d.hLayers).AsHash().Len(), 1u);
    // The raw hash is served as it came.
    EXPECT_TRUE(p->GetData().SameAs(c.tpl.AsHash()));
  }
}

TEST(TPlantillaTest, LegacyObjectsBecomeObjectEntries) {
  const Value legacy =
      H({{"nombre", "Factura"},
         {"pagina", H({{"ancho", 100}, {"alto", 50}})},
         {"objetos", A({H({{"tipo", "TRectangle"}, {"id", "r1"}, {"x", "10,5"}, {"extra", 1}}),
                        "no es un objeto",
                        H({{"tipo", "texto"}, {"valor", "Hola"}, {"nombre", "saludo"}, {"y", 3},
                           {"ancho", Value::Num(20.5, 1)}, {"alto", true}, {"condicion", "lVer"}}),
                        H({{"tipo", "trectangle"}, {"id", 7}}), H({{"tipo", "TLine"}})})}});
  auto p = FromContent(legacy);
  const TDocument& d = *p->oDocumento;
  EXPECT_EQ(d.cTemplateName, "Factura");
  EXPECT_EQ(d.cPaperFormat, "custom");
  EXPECT_EQ(d.cPaperOrientation, "landscape");
  const Array objects = p->GetObjetos();
  // Four of the five entries become objects, because the plain string is skipped.
  ASSERT_EQ(objects.Len(), 4u);
  struct Expected {
    const char* className;
    Value entry;  // the keys the legacy object became that its class keeps
  };
  // Types match exactly: only TRectangle keeps its class, while texto, the lowercase trectangle
  // and TLine become TText. id fills cId and cName, and nombre fills cName. x and y fill nLeft and
  // nTop, with "10,5" read as 10.5. valor fills cText and condicion fills cCondition. The number 7
  // becomes the text "7", and a logical alto gives nHeight 1.
  const Expected expected[] = {
      {"TRectangle", H({{"cId", "r1"}, {"cName", "r1"}, {"cType", "TRectangle"}, {"nLeft", Value::Num(10.5, 1)},
                        {"nTop", 0}, {"nWidth", 0}, {"nHeight", 0}, {"cCondition", ""}})},
      {"TText", H({{"cId", ""}, {"cName", "saludo"}, {"cType", "TText"}, {"nLeft", 0}, {"nTop", 3},
                   {"nWidth", Value::Num(20.5, 1)}, {"nHeight", 1}, {"cText", "Hola"}, {"cCondition", "lVer"}})},
      {"TText", H({{"cId", "7"}, {"cName", "7"}, {"cType", "TText"}, {"nLeft", 0}, {"nTop", 0}, {"nWidth", 0},
                   {"nHeight", 0}, {"cText", ""}, {"cCondition", ""}})},
      {"TText", H({{"cId", ""}, {"cName", ""}, {"cType", "TText"}, {"nLeft", 0}, {"nTop", 0}, {"nWidth", 0},
                   {"nHeight", 0}, {"cText", ""}, {"cCondition", ""}})},
  };
  for (std::size_t i = 0; i < objects.Len(); ++i) {
    const ObjectRef& o = objects[i].AsObject();
    EXPECT_EQ(o->ClassName(), expected[i].className) << i;
    const Value saved = o->Send("Save", {});
    for (const auto& [k, v] : expected[i].entry.AsHash()) EXPECT_EQ(HGet(saved, k), v) << i << " " << k;
    // nZIndex follows the order of the created objects, 1 to 4, so the skipped string takes no
    // slot.
    EXPECT_EQ(HGet(saved, "nZIndex"), Value(static_cast<int>(i + 1))) << i;
  }
  // The raw hash stays legacy; End ends the objects with the document.
  EXPECT_TRUE(p->GetData().SameAs(legacy.AsHash()));
  p->End();
  // objects shares the document's list, so End emptying that list is visible here.
  EXPECT_TRUE(objects.Empty());
}

TEST(TPlantillaTest, CurrentTemplatesKeepEveryKey) {
  const Value tpl = H({{"cTemplateName", "Etiquetas"},
                       {"cDocumentKind", "label"},
                       {"cPaperHeightMode", "Content"},
                       {"nDesignHeight", 0},
                       {"nContinuousBottomMargin", Value::Num(2.5, 1)},
                       {"nPaperWidth", 100},
                       {"hUserVars", H({{"A", H({{"formula", "1"}})}})},
                       {"hAcumVars", H({{"S", H({{"tipo", "N"}})}})},
                       {"hLabelLayout", H({{"nColumns", 2}})},
                       {"aObjects", A({})}});
  auto p = FromContent(tpl);
  EXPECT_TRUE(p->GetData().SameAs(tpl.AsHash()));
  EXPECT_TRUE(p->IsLabelDocument());
  // cPaperHeightMode is lowered to content, nDesignHeight 0 is raised to 1, the 2.5 margin is
  // kept, and the missing height takes the default 297.
  EXPECT_EQ(Value(p->GetPagina()), H({{"ancho", 100}, {"alto", 297}, {"modoAlto", "content"},
                                      {"altoDiseno", Value::Num(1.0, 1)},
                                      {"margenInferiorContinuo", Value::Num(2.5, 1)}, {"unidad", "mm"}}));
  // Missing fields are filled in: the user variable gains tipo texto, and the accumulator gains an
  // empty formula.
  EXPECT_EQ(Value(p->GetUserVars()), H({{"A", H({{"tipo", "texto"}, {"formula", "1"}})}}));
  EXPECT_EQ(Value(p->GetAcumVars()), H({{"S", H({{"tipo", "N"}, {"formula", ""}})}}));
  EXPECT_EQ(p->GetLabelLayout().Get("nColumns"), Value(2));
  // These getters return the document's own containers. GetPagina instead builds a new hash at
  // each call.
  EXPECT_TRUE(p->GetUserVars().SameAs(p->oDocumento->hUserVars));
  EXPECT_TRUE(p->GetObjetos().SameAs(p->oDocumento->aObjects));
  // A new geometry hash at every call.
  EXPECT_FALSE(p->GetPagina().SameAs(p->GetPagina()));
}

TEST(TPlantillaTest, QueriesWithoutADocumentGiveTheirDefaults) {
  const Value defaults = H({{"ancho", Value::Num(210, 1)}, {"alto", Value::Num(297, 1)}, {"modoAlto", "fixed"},
                            {"altoDiseno", Value::Num(250, 1)}, {"margenInferiorContinuo", Value::Num(5, 1)},
                            {"unidad", "mm"}});
  const auto check = [&](TPlantilla& p, const char* when) {
    EXPECT_EQ(p.oDocumento, nullptr) << when;
    EXPECT_EQ(Value(p.GetPagina()), defaults) << when;
    EXPECT_TRUE(p.GetObjetos().Empty()) << when;
    EXPECT_TRUE(p.GetUserVars().Empty()) << when;
    EXPECT_TRUE(p.GetAcumVars().Empty()) << when;
    EXPECT_FALSE(p.IsLabelDocument()) << when;
    // Even without a document the label layout has its 12 default keys, including a label width of
    // 70.
    EXPECT_EQ(p.GetLabelLayout().Len(), 12u) << when;
    EXPECT_EQ(p.GetLabelLayout().Get("nLabelWidth"), Value::Num(70, 1)) << when;
  };
  // A number given as the path leaves cRuta empty, so this instance works in content mode.
  auto p = TPlantilla::New(Value(42));
  EXPECT_EQ(p->cRuta, "");
  check(*p, "before Create");
  // This data, set before Create, is what makes the template a label document.
  p->SetData(H({{"cDocumentKind", "label"}, {"aObjects", A({})}}));
  p->Create();
  EXPECT_TRUE(p->IsLabelDocument());
  p->End();
  // End returns the template to its state before Create, and GetData is empty as well.
  check(*p, "after End");
  EXPECT_TRUE(p->GetData().Empty());
  EXPECT_EQ(p->cRuta, "");

  // Content mode without data, and with data that is no hash.
  auto q = TPlantilla::New();
  // A text value is not a hash, even when it looks like JSON, so Create ends with empty data and
  // the default page.
  q->SetData(Value("{}"));
  q->Create();
  EXPECT_TRUE(q->GetData().Empty());
  EXPECT_EQ(Value(q->GetPagina()), kEmptyPage);
  EXPECT_EQ(q->GetLabelLayout().Len(), 12u);
  // SetRuta returns the template. A number gives an empty cRuta, while a text is stored as given.
  EXPECT_EQ(q->SetRuta(Value(1)).cRuta, "");
  EXPECT_EQ(q->SetRuta(Value("x.json")).cRuta, "x.json");
}

TEST(TPlantillaTest, ASecondCreateEndsTheFirstDocument) {
  auto p = FromContent(H({{"cTemplateName", "Uno"}, {"aObjects", A({})}}));
  auto first = p->oDocumento;
  // An object parented to the first document is added to its list, to see what the second Create
  // does to it.
  auto kept = TObjectBase::New(first.get());
  first->aObjects.Add(Value(kept));
  p->SetData(H({{"cTemplateName", "Dos"}, {"aObjects", A({})}}));
  p->Create();
  EXPECT_EQ(p->oDocumento->cTemplateName, "Dos");
  EXPECT_NE(p->oDocumento, first);
  // Creating again ends the previous document: its list is emptied and the object loses its
  // parent.
  EXPECT_TRUE(first->aObjects.Empty());
  EXPECT_EQ(kept->oParent, nullptr);
  p->End();
}

TEST(TPlantillaTest, AnswersItsOperationsByName) {
  auto p = TPlantilla::New();
  const Value data[] = {H({{"cTemplateName", "Por nombre"}, {"aObjects", A({})}})};
  // Operations are reached through Send with their arguments as a span. SetData and Create answer
  // with the template itself.
  EXPECT_TRUE(p->Send("SetData", data).IsObject());
  EXPECT_EQ(p->Send("Create", {}).AsObject().get(), p.get());
  EXPECT_EQ(HGet(p->Send("GetPagina", {}), "unidad"), Value("mm"));
  EXPECT_EQ(HGet(p->Send("GetData", {}), "cTemplateName"), Value("Por nombre"));
  EXPECT_TRUE(p->Send("GetObjetos", {}).IsArray());
  for (const char* op : {"GetUserVars", "GetAcumVars", "GetLabelLayout"}) EXPECT_TRUE(p->Send(op, {}).IsHash()) << op;
  EXPECT_EQ(p->Send("IsLabelDocument", {}), Value(false));
  // Names outside the public operations, such as CargarJson and NormalizarDocumento, are not
  // answered.
  EXPECT_FALSE(p->RespondsTo("CargarJson"));
  EXPECT_FALSE(p->RespondsTo("NormalizarDocumento"));
  // End answers nil and leaves no document behind.
  EXPECT_TRUE(p->Send("End", {}).IsNil());
  EXPECT_EQ(p->oDocumento, nullptr);
}

}  // namespace
}  // namespace zr
