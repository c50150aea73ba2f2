/*
 * Checks the engine's rich-text content helpers with table-driven cases. The helpers cover input
 * normalisation and left trimming, format detection, placeholder interpolation with per-format
 * escaping, HTML escaping and entity decoding, plain-text extraction, migration of stored entries
 * to a content formula, formula literal encoding and vertical alignment. Each table pairs an input
 * Value with the exact expected text, and a failure prints the input through GenericText. The
 * interpolation tests pass a callable Value as the evaluator; it looks names up in a local map, so
 * a test can also record which names were asked for. One test runs an outside RTF reader through a
 * Python script and skips itself when either is absent.
 */
#include "engine/texts/RichTextContent.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HerramientaExterna.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using test::H;

TEST(RichTextContentTest, NormalizeAndTrimStart) {
  struct Case {
    Value in;
    std::string normalized;
  };
  // Normalisation keeps one copy of the repeated three-byte prefix and drops trailing NUL bytes;
  // the explicit length 5 keeps the embedded NULs in the literal. An empty Value and a Hash become
  // empty text, the number 5 becomes nine blanks and the digit (ten characters), and true becomes
  // .T.
  const Case cases[] = {
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {std::string("a\0b\0\0", 5), std::string("a\0b", 3)},
      {Value(), ""},
      {Value(5), "         5"},
      {Value(true), ".T."},
      {Value(Hash()), ""},
  };
  // The GenericText suffix labels a failing case with its input, since the cases have no names.
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTNORMALIZEINPUT(c.in), c.normalized) << GenericText(c.in);

  struct Trim {
    Value in;
    std::string out;
  };
  // Leading NUL, tab, CR, LF and blank go, while trailing ones stay. A string of blanks alone
  // comes back unchanged, a NUL then a blank loses only the NUL, and a non-text Value gives empty
  // text.
  const Trim trims[] = {
      {std::string("\0\t\r\n x ", 7), "x "},
      {"  ", "  "},
      {std::string("\0 ", 2), " "},
      {"", ""},
      {Value(3), ""},
  };
  for (const Trim& t : trims) EXPECT_EQ(ZRRICHTEXTTRIMSTART(t.in), t.out) << GenericText(t.in);
}

TEST(RichTextContentTest, DetectFormat) {
  struct Case {
    Value content;
    const char* format;
  };
  // The content is RTF only when it starts with {\rtf in either case, after the three-byte prefix
  // and any blanks, CR, LF or tab. A {\rtf later in the text leaves it as text. HTML needs a tag
  // of the kinds listed here in any case, so b and i alone stay text, as do a bare <, empty text
  // and a number.
  const Case cases[] = {
      {"\xEF\xBB\xBF \r\n\t{\\rtf1\\ansi x}", "rtf"},
      {"{\\RTF1 x}", "rtf"},
      {"x {\\rtf1}", "text"},
      {"<b>bold</b> <i>x</i>", "text"},
      {"<P>x", "html"},
      {"a <pre>b</pre>", "html"},
      {"<script>", "html"},
      {"<small>", "html"},
      {"<Div>", "html"},
      {"<br/>", "html"},
      {"<em>", "html"},
      {"<OL>", "html"},
      {"<li>", "html"},
      {"<", "text"},
      {"", "text"},
      {Value(5), "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTDETECTFORMAT(c.content), c.format) << GenericText(c.content);
}

TEST(RichTextContentTest, InterpolateEscapesForTheFormat) {
  // LAZO holds placeholder syntax to show that inserted text is never scanned again. NADA is
  // absent, so the evaluator returns an empty Value for it.
  const std::map<std::string, Value> datos = {
      {"NOMBRE", "a<b"},
      {"X", Value(5)},
      {"RTF", "{\\rtf1 {\\b x}}"},
      {"HTML", "<b>x</b>"},
      {"LAZO", "{{X}}"},
      {"UTF", "caf\xC3\xA9 {\\b x}"},
      {"BOM", "\xEF\xBB\xBFy"},
  };
  std::vector<std::string> pedidas;
  // Each requested name is recorded in pedidas. The value found goes out through GenericText and
  // Trim, and an unknown name yields an empty Value.
  const Value evaluador = Value::Fn([&](std::span<const Value> a) -> Value {
    pedidas.push_back(a[0].AsText());
    const auto it = datos.find(a[0].AsText());
    return it == datos.end() ? Value() : Value(Trim(GenericText(it->second)));
  });
  struct Case {
    const char* content;
    const char* format;
    const char* out;
  };
  // In html format the value is escaped even when it is HTML, while an RTF value is first
  // converted to HTML. In text format the value goes in verbatim. An unclosed {{ and stray }} stay
  // as written. A format of "HTML" in capitals gets no escaping.
  const Case cases[] = {
      {"<p>Hola {{NOMBRE}}</p>", "html", "<p>Hola a&lt;b</p>"},
      {"Total: {{X}}", "text", "Total: 5"},
      {"<p>{{RTF}}</p>", "html", "<p><span><strong>x</strong></span></p>"},
      {"<p>{{HTML}}</p>", "html", "<p>&lt;b&gt;x&lt;/b&gt;</p>"},
      {"{{HTML}}", "text", "<b>x</b>"},
      {"a {{b", "text", "a {{b"},
      {"a }}{{X}}}}", "text", "a }}5}}"},
      {"{{LAZO}}", "text", "{{X}}"},
      {"{{NADA}}|{{BOM}}", "text", "|y"},
      // Values in RTF content are RTF text in a group of their own: no control
      // words, no bytes read as Windows-1252.
      {"{\\rtf1 {{UTF}}}", "rtf", "{\\rtf1 {\\uc1 caf\\u233? \\{\\\\b x\\}}}"},
      {"{{NOMBRE}}", "HTML", "a<b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZRRICHTEXTINTERPOLATE(c.content, c.format, evaluador), c.out) << c.content;

  pedidas.clear();
  // Names are trimmed before the lookup and the first }} ends a placeholder, so the inner {{
  // belongs to the third name: the evaluator sees x, y and a{{b.
  ZRRICHTEXTINTERPOLATE("{{ x }}{{y}}{{a{{b}}", "text", evaluador);
  EXPECT_EQ(pedidas, (std::vector<std::string>{"x", "y", "a{{b"}));

  // With an evaluator that is not callable, the placeholder stays as written.
  EXPECT_EQ(ZRRICHTEXTINTERPOLATE("{{X}}", "text", Value("no callable")), "{{X}}");
  // Non-text content interpolates to empty text, not to its padded text form.
  EXPECT_EQ(ZRRICHTEXTINTERPOLATE(Value(7), "text", evaluador), "");
}

// A value in RTF content is a group of its own, read back whole whatever
// the content's \uc and whatever control word comes before it; "{{" that
// opens RTF groups is no placeholder.
TEST(RichTextContentTest, InterpolateInRtfContent) {
  const std::map<std::string, std::string> datos = {
      {"V", "\xC3\xA9xy"}, {"W", "mundo"}, {"N", "5 apples"}, {"B", "{\\b x}"}};
  // Unknown names give ?. That is what the text-format case at the end shows, where {{\b x}} is
  // read as a placeholder.
  const Value evaluador = Value::Fn([&](std::span<const Value> a) -> Value {
    const auto it = datos.find(a[0].AsText());
    return it == datos.end() ? Value("?") : Value(it->second);
  });
  struct Case {
    const char* content;
    const char* out;
    const char* plain;
  };
  const Case cases[] = {
      {R"({\rtf1\uc0 A {{V}} B})", R"({\rtf1\uc0 A {\uc1 \u233?xy} B})", "A \xC3\xA9xy B"},
      {R"({\rtf1\uc2 A {{V}} B})", R"({\rtf1\uc2 A {\uc1 \u233?xy} B})", "A \xC3\xA9xy B"},
      {R"({\rtf1 Hola\par{{W}}})", R"({\rtf1 Hola\par{\uc1 mundo}})", "Hola\r\nmundo"},
      {R"({\rtf1\fs24{{N}}})", R"({\rtf1\fs24{\uc1 5 apples}})", "5 apples"},
      {R"({\rtf1 {\i {{B}}} z})", R"({\rtf1 {\i {\uc1 \{\\b x\}}} z})", "{\\b x} z"},
      // Two group openings stay RTF, also after blanks; a placeholder may follow them.
      {R"({\rtf1 a {{\b x}} y})", R"({\rtf1 a {{\b x}} y})", "a x y"},
      {R"({\rtf1 {{ {\b x}}} y})", R"({\rtf1 {{ {\b x}}} y})", " x y"},
      {R"({\rtf1 {{{W}}}})", R"({\rtf1 {{\uc1 mundo}}})", "mundo"},
      {R"({\rtf1 {{\b x}} {{ W }}})", R"({\rtf1 {{\b x}} {\uc1 mundo}})", "x mundo"},
  };
  for (const Case& c : cases) {
    const std::string out = ZRRICHTEXTINTERPOLATE(c.content, "rtf", evaluador);
    EXPECT_EQ(out, c.out) << c.content;
    // Reading the output back as plain text proves that no part of a value was taken as RTF
    // syntax.
    EXPECT_EQ(ZRRICHTEXTPLAINTEXT(out, "rtf"), c.plain) << c.content;
  }
  // Outside RTF content "{{" always opens a placeholder.
  EXPECT_EQ(ZRRICHTEXTINTERPOLATE(R"(a {{\b x}} y)", "text", evaluador), "a ? y");
}

// An outside RTF reader (Debian package unrtf) finds every inserted value
// intact: after \par and \fs24, under \uc0 and \uc2, with control words and
// braces in the value. unrtf --text writes "?" for a Unicode escape.
TEST(RichTextContentTest, UnrtfReadsInsertedValuesWhole) {
  // Both the reader and the interpreter that runs the flattening script are required; without
  // either the test is skipped rather than failed.
  if (!test::HerramientaDisponible("unrtf") || !test::HerramientaDisponible("/usr/bin/python3"))
    GTEST_SKIP() << "unrtf is not installed";
  // V returns text full of RTF syntax plus one non-ASCII character. Every other name, N included,
  // returns 5 apples.
  const Value evaluador = Value::Fn([](std::span<const Value> a) -> Value {
    if (a[0].AsText() == "V") return Value("caf\xC3\xA9 \\b {x}\\par y");
    return Value("5 apples");
  });
  struct Case {
    const char* content;
    const char* visible;
  };
  // visible is the reader's flattened output. Each value appears literally, with ? for the escaped
  // character. The last case keeps {{\i x}} as RTF groups, so only x shows.
  const Case cases[] = {
      {R"({\rtf1\ansi Hola\par{{V}}\par fin})", "Hola caf? \\b {x}\\par y fin"},
      {R"({\rtf1\ansi\fs24{{N}} y\fs24{{V}}})", "5 apples ycaf? \\b {x}\\par y"},
      {R"({\rtf1\ansi\uc0 A {{V}} B})", "A caf? \\b {x}\\par y B"},
      {R"({\rtf1\ansi\uc2 A {{V}} B})", "A caf? \\b {x}\\par y B"},
      {R"({\rtf1\ansi {\b {{\i x}} {{N}}}})", "x 5 apples"},
  };
  // The script path is single-quoted so the shell takes it as one word.
  const std::string cmd = "/usr/bin/python3 '" + test::DataPath("texts/unrtf_visible.py") + "' --text";
  for (const Case& c : cases) {
    const std::string rtf = ZRRICHTEXTINTERPOLATE(c.content, "rtf", evaluador);
    const test::SalidaHerramienta r = test::EjecutarSobreArchivo(cmd, rtf, ".rtf");
    EXPECT_EQ(r.nEstado, 0) << r.cSalida;
    EXPECT_EQ(r.cSalida, c.visible) << rtf;
  }
}

TEST(RichTextContentTest, EscapeAndDecode) {
  // Every & is escaped, including the one of an existing entity, so &lt; becomes &amp;lt; and
  // escaping twice escapes twice.
  EXPECT_EQ(ZRRICHTEXTESCAPEHTML("&<>\"'&lt;"), "&amp;&lt;&gt;&quot;&#039;&amp;lt;");
  EXPECT_EQ(ZRRICHTEXTESCAPEHTML(Value(true)), ".T.");

  struct Case {
    const char* in;
    const char* out;
  };
  // Decoding runs one level only and knows just the entities shown: amp, lt, gt, quot, apos, #039,
  // nbsp (a plain blank) and euro. Upper-case names, other named or numeric entities and an & with
  // no ; stay as written.
  const Case cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&nbsp;&quot;&apos;&#039;&euro;&gt;&lt;", " \"''\xE2\x82\xAC><"},
      {"&AMP; &emsp; &#8226; &copy;", "&AMP; &emsp; &#8226; &copy;"},
      {"&&amp;&", "&&&"},
      {"&amp", "&amp"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTDECODEENTITIES(c.in), c.out) << c.in;
  // Non-text input decodes to empty text.
  EXPECT_EQ(ZRRICHTEXTDECODEENTITIES(Value(1)), "");
}

TEST(RichTextContentTest, PlainText) {
  struct Case {
    const char* content;
    Value format;
    const char* plain;
  };
  // Without a format the format is detected. Paragraph tags vanish with nothing between them.
  // Lower-case br, with or without /, becomes CR LF, while <BR> is dropped like any other tag. An
  // unclosed < drops the rest. Entities decode one level. Format HTML counts as html, but " html"
  // with a leading blank does not.
  const Case cases[] = {
      {"<p>a</p><p>b</p>", Value(), "ab"},
      {"<p>a<br>b</p>", Value(), "a\r\nb"},
      {"<p>x</p> y<z", Value(), "x y"},
      {"<b>bold</b>", Value(), "<b>bold</b>"},
      {"<p>a<br/>b<br />c<BR>d</p>", Value(), "a\r\nb\r\ncd"},
      {"<a title=<br>>x", Value(), "x"},
      {"<p>&amp;lt; &emsp;</p>", Value(), "&lt; &emsp;"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hola\\par}", Value(), "Hola\r\n"},
      // The tab and the bullet of RTF are characters in the plain text.
      {"{\\rtf1 a\\tab b\\par\\bullet c}", Value(), "a\tb\r\n\xE2\x80\xA2 c"},
      {"{\\rtf1 &emsp;&lt;}", Value(), "&emsp;&lt;"},
      {"<b>x</b>", "HTML", "x"},
      {"<p>x</p>", "text", "<p>x</p>"},
      {"<p>x</p>", " html", "<p>x</p>"},
      {"{\\b x}", "rtf", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTPLAINTEXT(c.content, c.format), c.plain) << c.content;
}

TEST(RichTextContentTest, MigrateContent) {
  struct Case {
    Value entry;
    Value formula;
  };
  // An existing content key wins even when empty or not text. Mode FORMULA in any case picks
  // cContentFormula. Mode fixed uses cHtml and falls back to the formula when there is no HTML. A
  // blank formula falls back to the HTML literal, with quotes doubled and LF written as \n. An
  // unrecognised mode is ignored in favour of contentSource.
  const Case cases[] = {
      {H({{"cHtml", "<p>x</p>"}}), "\"<p>x</p>\""},
      {H({{"contentSource", "formula"}, {"contentFormula", "F"}}), "F"},
      {H({{"contentSource", "fix"}}), "fix"},
      {H({}), "\"\""},
      {Value("no hash"), "\"\""},
      {H({{"cContent", Value(5)}, {"content", "x"}}), Value(5)},
      // Present counts even when empty.
      {H({{"content", ""}, {"cHtml", "<p>h</p>"}}), ""},
      {H({{"cContentMode", "FORMULA"}, {"cContentFormula", "G"}, {"cHtml", "<p>h</p>"}}), "G"},
      {H({{"cContentMode", "fixed"}, {"cContentFormula", "G"}, {"cHtml", "<p>h</p>"}}), "\"<p>h</p>\""},
      {H({{"cContentMode", "fixed"}, {"cContentFormula", "G"}}), "G"},
      {H({{"contentOrigin", "formula"}, {"contentFormula", "G2"}}), "G2"},
      {H({{"origin", "formula"}, {"cContentFormula", "  "}, {"htmlContent", "a\"b\nc"}}), "\"a\"\"b\\nc\""},
      {H({{"cContentMode", "x"}, {"contentSource", "formula"}, {"contentFormula", "G3"}}), "G3"},
      {H({{"contentSource", "Fixed"}, {"cHtml", ""}}), "\"\""},
      {H({{"contentSource", "formula"}}), "\"\""},
      {H({{"contentSource", "a+b"}, {"contentFormula", "G"}}), "G"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Identical(ZRRICHTEXTMIGRATECONTENT(c.entry), c.formula)) << ExpressionText(c.entry);
}

TEST(RichTextContentTest, LiteralsReadBackAndAlignment) {
  // Encoding wraps the text in double quotes, doubles each quote and backslash, and writes CR and
  // LF as \r and \n.
  EXPECT_EQ(ZRRICHTEXTENCODELITERAL("a\\\"b\r\n"), "\"a\\\\\"\"b\\r\\n\"");
  EXPECT_EQ(ZRRICHTEXTENCODELITERAL(""), "\"\"");

  // Random byte strings come back unchanged through the formula unescape.
  std::mt19937 gen(4103);
  // Even rounds draw from the bytes the escaping treats specially, plus letters that can follow a
  // backslash; odd rounds draw any byte.
  const char alphabet[] = {'\\', '"', '\'', '\r', '\n', '\t', 'n', 'r', 'a', '\0', '\x80', '\xFF'};
  for (int round = 0; round < 500; ++round) {
    std::string s;
    const int n = static_cast<int>(gen() % 40);
    for (int i = 0; i < n; ++i)
      s.push_back(round % 2 ? static_cast<char>(gen() & 0xFF) : alphabet[gen() % std::size(alphabet)]);
    const std::string lit = ZRRICHTEXTENCODELITERAL(s);
    ASSERT_GE(lit.size(), 2u);
    // The literal without its outer quotes must unescape, with " as the quote character, to the
    // original bytes, NUL and high bytes included.
    EXPECT_EQ(ZRBRIUNESCAPEFORMULALITERAL(std::string_view(lit).substr(1, lit.size() - 2), "\""), s);
  }
  // And through the evaluator, as a content formula is read.
  auto ev = TEvaluadorFormulas::New();
  // The evaluator must be created before Evaluar and ended after it. Evaluating the literal as a
  // formula must give back the same text.
  ev->Create();
  for (const char* s : {"<p class=\"a\">x\\y</p>\r\n", "\"\"", "a\\nb", " padded "}) {
    const Value v = ev->Evaluar(Value(ZRRICHTEXTENCODELITERAL(s)), Value());
    ASSERT_TRUE(v.IsText()) << s;
    EXPECT_EQ(v.AsText(), s);
  }
  ev->End();

  struct Align {
    Value in;
    const char* out;
  };
  // Only top, center and bottom are recognised, trimmed and in any case. Anything else, including
  // middle, a prefix such as cent or a number, gives top.
  const Align aligns[] = {{"Center", "center"}, {" bottom ", "bottom"}, {"middle", "top"},
                          {"cent", "top"},      {Value(1), "top"},      {"TOP", "top"}};
  for (const Align& a : aligns) EXPECT_EQ(ZRRICHTEXTVERTICALALIGN(a.in), a.out) << GenericText(a.in);
}

}  // namespace
}  // namespace zr
