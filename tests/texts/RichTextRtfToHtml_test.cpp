#include "engine/texts/RichTextRtfToHtml.h"

#include <random>

#include <gtest/gtest.h>

#include "engine/texts/RichTextContent.h"
#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "tests/support/EntradaAleatoria.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HerramientaExterna.h"

namespace zr {
namespace {

struct Case {
  const char* rtf;
  const char* html;  // between "<span>" and "</span>"
};

void ExpectConversions(std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(c.rtf)), std::string("<span>") + c.html + "</span>") << c.rtf;
}

TEST(RichTextRtfToHtmlTest, CharacterFormatting) {
  ExpectConversions({
      {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs24 Hola\par})",
       R"(<span style="font-family:Arial;font-size:12.00pt;">Hola</span><br>)"},
      {R"({\b negrita} normal)", "<strong>negrita</strong> normal"},
      {R"(a\i b\i0 c)", "a<em>b</em>c"},
      {R"(\s1 x\f1 y)", "xy"},
      {R"(\fs21 x)", R"(<span style="font-size:10.50pt;">x</span>)"},
      {R"(\fs-5 x\fs x)", R"(x<span style="font-size:0.50pt;">x</span>)"},
      {R"(\b\i\ul\strike\super x\nosupersub\sub y)",
       "<strong><em><u><s><sup>x</sup></s></u></em></strong><strong><em><u><s><sub>y</sub></s></u></em></strong>"},
      {R"(\ul a\ulnone b\ul0 c\b1 d\b0 e)", "<u>a</u>bc<strong>d</strong>e"},
      {R"(\strike1 a\strike0 b)", "<s>a</s>b"},
      // An unbalanced "}" keeps the state; a backslash at the end ends the text.
      {R"(\b a}b\)", "<strong>a</strong><strong>b</strong>"},
  });
}

TEST(RichTextRtfToHtmlTest, BlankRunsJoinTheTextThatFollows) {
  ExpectConversions({
      {R"({\b a} {\i b})", "<strong>a</strong><em> b</em>"},
      {R"({\b a}   )", "<strong>a</strong>"},
      // CR and LF are dropped, and only a blank ends a control word.
      {"a\r\n\\b\r\n b", "a<strong> b</strong>"},
      {"a\tb", "a\tb"},
      // A blank written as \u32 waits like a typed one.
      {R"(a\u32)", "a"},
      {R"({\b a}\u32?{\i b})", "<strong>a</strong><em> b</em>"},
      {R"(a\u32?b)", "a b"},
      {R"({\b a}\u9?\u32?{\i b})", "<strong>a</strong><em>\t b</em>"},
  });
}

TEST(RichTextRtfToHtmlTest, EscapedCharacters) {
  ExpectConversions({
      {R"(caf\u233?)", "caf\xC3\xA9"},
      {R"(caf\u233\'e9)", "caf\xC3\xA9"},
      {R"(\'e9)", "\xC3\xA9"},
      {R"(\'80)", "\xE2\x82\xAC"},
      {R"(\u-3?)", "\xEF\xBF\xBD"},
      {R"(\uc0\u233 x)", "\xC3\xA9x"},
      {R"(\uc2\u233 abc)", "\xC3\xA9" "c"},
      {R"(\'zzq)", "q"},
      {R"(\{\}\\)", "{}\\"},
      {R"(\~\-\_x)", "x"},
      {"a<b", "a&lt;b"},
      {"\"it's\" & co", "&quot;it&#039;s&quot; &amp; co"},
      // A surrogate pair is one character; a lone half is U+FFFD.
      {R"(\u-10179?\u-8704?)", "\xF0\x9F\x98\x80"},
      {R"(\u55357?\u56832?)", "\xF0\x9F\x98\x80"},
      {R"(\u-10179?x)", "\xEF\xBF\xBDx"},
      {R"(\u-8704?)", "\xEF\xBF\xBD"},
      {R"(\u-10179?\u-10179?\u-8704?)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      // A \ucN and the fallback it announces may stand between the halves.
      {R"(\uc0 \u55357\uc1 \u56832\'3f)", "\xF0\x9F\x98\x80"},
      {R"(\uc2\u-10179\'f0\'9f\uc1\u-8704?x)", "\xF0\x9F\x98\x80x"},
      {R"(\uc0\u55357\uc1 x\u56832?)", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      // NUL never reaches the HTML.
      {R"(a\'00b\u0?c)", "abc"},
  });
}

TEST(RichTextRtfToHtmlTest, BreaksTabsAndBullets) {
  ExpectConversions({
      {R"(a\par b\line c)", "a<br>b<br>c"},
      {R"(a\tab b)", "a&emsp;b"},
      {R"(\bullet x)", "&#8226; x"},
  });
}

TEST(RichTextRtfToHtmlTest, SkippedDestinations) {
  ExpectConversions({
      {R"({\*\generator x;}after)", "after"},
      {R"({\info{\title t}}after)", "after"},
      {R"({\stylesheet{\s1 Normal;}}{\pict 0102}{\object x}y)", "y"},
      // Braces still count inside a skipped group, and \' always takes three bytes.
      {R"({\*\x {a}{b}}c)", "c"},
      {R"({\*\x \'7d}c)", "c"},
      {R"({\*\x \u65 \}}c)", "c"},
  });
}

TEST(RichTextRtfToHtmlTest, BinaryDataIsNeverText) {
  ExpectConversions({
      {R"({\pict\bin4 a}b{}x)", "x"},
      {R"(a\bin3 {}\}b)", "ab"},
      {R"({\*\shppict{\pict\pngblip\bin6 }{\b{\}}Texto)", "Texto"},
      // A picture whose bytes hold braces, backslashes and control bytes, between two words.
      {"Antes {\\pict\\pngblip\\picw2\\pich2\\bin13 \x89PNG}{\\b\x01\\'7b}despu\\'e9s",
       "Antes despu\xC3\xA9s"},
      // The count is bounded by what remains; none or a negative one skips nothing.
      {R"(a\bin99 xyz)", "a"},
      {R"(a\bin x)", "ax"},
      {R"(a\bin-5 x)", "ax"},
  });
}

TEST(RichTextRtfToHtmlTest, DeepNestingSharesTheInnermostState) {
  const auto anidado = [](int n, const std::string& dentro) {
    return std::string(static_cast<std::size_t>(n), '{') + dentro + std::string(static_cast<std::size_t>(n), '}');
  };
  // Within 1,000 levels every group restores its state.
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(anidado(999, R"({\b a}b)") + "c")), "<span><strong>a</strong>bc</span>");
  // Deeper groups share one state; leaving them restores the state of the
  // last level saved.
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(anidado(1000, R"({\b a}b)") + "c")),
            "<span><strong>a</strong><strong>b</strong>c</span>");
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(anidado(5000, R"(\i x)") + "y")), "<span><em>x</em>y</span>");
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(std::string(100000, '{') + "z")), "<span>z</span>");
}

TEST(RichTextRtfToHtmlTest, FontAndColourTables) {
  ExpectConversions({
      {R"({\colortbl;\red255\green0\blue0;}\cf1 rojo)", R"(<span style="color:#FF0000;">rojo</span>)"},
      {R"({\colortbl;\red255\green0\blue0;}\highlight1 x)", R"(<span style="background-color:#FF0000;">x</span>)"},
      {R"({\colortbl;\red1\green2\blue3;\red4\green5\blue6;}\cf2 x)", R"(<span style="color:#040506;">x</span>)"},
      {R"(\cf5 x\cf0 y\f-1 z)", "xyz"},
      {R"({\fonttbl{\f0\fswiss Arial;}{\f1\fmodern Courier New;}}\f1 x; y)",
       R"(<span style="font-family:Courier New;">x; y</span>)"},
      // The groups of a font entry are no part of its name.
      {R"({\fonttbl{\f0\fnil\fprq2\fcharset0 OpenSymbol{\*\falt Arial Unicode MS};}}\f0 x)",
       R"(<span style="font-family:OpenSymbol;">x</span>)"},
      // A font name is attribute text.
      {R"({\fonttbl{\f0 A"><b>;}}x)", R"(<span style="font-family:A&quot;&gt;&lt;b&gt;;">x</span>)"},
  });
}

TEST(RichTextRtfToHtmlTest, FontTableReading) {
  using V = std::vector<std::string>;
  struct FontCase {
    const char* rtf;
    V fonts;
  };
  const FontCase cases[] = {
      {R"({\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fmodern Courier New;}}\fs24 x; y)", V{"Arial", "Courier New"}},
      {R"({\fonttbl{\f2 X;}})", V{"", "", "X"}},
      {R"({\fonttbl{\f0 A;}{\f0 B;}})", V{"B"}},
      {R"({\fonttbl{\f0 ;}{\f1 C})", V{}},
      {R"({\fonttbl{\f99999999 X;}})", V{}},
      {R"(\f0 Arial;)", V{}},
      // Groups inside an entry are left out of its name, blanks and ";" included.
      {R"({\fonttbl{\f3\fswiss\fcharset0 Liberation Sans{\*\falt Arial};}{\f4\froman{\*\panose 0202} Times;}})",
       V{"", "", "", "Liberation Sans", "Times"}},
      {R"({\fonttbl{\f0 A{;}B;}})", V{"AB"}},
      // An entry ends with its group or at the next one: it never takes a later name.
      {R"({\fonttbl{\f0}{\f1 X;}})", V{"", "X"}},
      {R"({\fonttbl{\f0\f1 X;}})", V{"", "X"}},
      {R"({\fonttbl\f0 A\f1 B;})", V{"", "B"}},
      {R"({\fonttbl\f0\fswiss Arial;\f1 Courier New;})", V{"Arial", "Courier New"}},
  };
  for (const FontCase& c : cases) EXPECT_EQ(ZRRICHTEXTRTFFONTS(c.rtf), c.fonts) << c.rtf;
}

// A font entry is read as RTF: control words end at their number or at one
// blank, the entry's groups are left out, and the name's characters are
// decoded as body text is, so the style attribute is UTF-8 text.
TEST(RichTextRtfToHtmlTest, FontNamesReadAsRtfText) {
  const Case cases[] = {
      {R"({\rtf1\ansi{\fonttbl{\f0\froman\fcharset0\fprq2{\*\panose 02020603050405020304}Times New Roman;}}\f0 x})",
       R"(<span style="font-family:Times New Roman;">x</span>)"},
      {R"({\rtf1\ansi{\fonttbl{\f0\fnil Caf\'e9 Sans;}}\f0 x})",
       "<span style=\"font-family:Caf\xC3\xA9 Sans;\">x</span>"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil Caf\xE9 Sans;}}\\f0 caf\xE9}",
       "<span style=\"font-family:Caf\xC3\xA9 Sans;\">caf\xC3\xA9</span>"},
      {R"({\rtf1\ansi{\fonttbl{\f0\fnil\fcharset0Calibri;}}\f0 x})", R"(<span style="font-family:Calibri;">x</span>)"},
      {R"({\rtf1\ansi{\fonttbl{\f0\fnil Caf\u233? Sans;}}\f0 x})",
       "<span style=\"font-family:Caf\xC3\xA9 Sans;\">x</span>"},
  };
  for (const Case& c : cases) {
    const std::string html = ZRRICHTEXTRTFTOHTML(Value(c.rtf));
    EXPECT_EQ(html, std::string("<span>") + c.html + "</span>") << c.rtf;
    EXPECT_TRUE(Utf8Valid(html)) << c.rtf;
  }
}

TEST(RichTextRtfToHtmlTest, ColourTableReading) {
  using V = std::vector<std::string>;
  struct ColourCase {
    const char* rtf;
    V colours;
  };
  const ColourCase cases[] = {
      {R"({\colortbl;\red255\green0\blue0;\red0\green128\blue255;})", V{"#FF0000", "#0080FF"}},
      {R"({\COLORTBL;\red1\green2\blue3;})", V{"#010203"}},
      // A missing word is read from the position of the word's length.
      {R"({\colortbl;\green255;})", V{"#00FF00"}},
      {R"({\colortbl;\red256\green-1\blue7;; ;})", V{"#00FF07"}},
      {R"({\colortbl;)", V{}},
      {"no table", V{}},
  };
  for (const ColourCase& c : cases) EXPECT_EQ(ZRRICHTEXTRTFCOLORS(c.rtf), c.colours) << c.rtf;
  // \green-1 keeps its lowest byte.
  EXPECT_EQ(ZRRICHTEXTRTFCOLORS(R"({\colortbl;\red0\green-1\blue0;})"), V{"#00FF00"});
}

TEST(RichTextRtfToHtmlTest, FlushRunAndSearch) {
  TRichTextRtfEstado e;
  std::string run = " \t";
  EXPECT_EQ(ZRRICHTEXTRTFFLUSHRUN(run, e, {}, {}), "");
  EXPECT_EQ(run, " \t");
  run += "x";
  e.bold = true;
  e.font = 1;
  e.color = 1;
  EXPECT_EQ(ZRRICHTEXTRTFFLUSHRUN(run, e, {"A", "B"}, {"#00FF00"}),
            R"(<span style="font-family:B;color:#00FF00;"><strong> 	x</strong></span>)");
  EXPECT_EQ(run, "");

  struct AtCase {
    const char* needle;
    const char* text;
    std::int64_t start;
    std::size_t pos;
  };
  const AtCase at[] = {{"b", "abcb", 3, 4}, {"b", "abc", 0, 2}, {"z", "abc", 1, 0}, {"a", "abc", 9, 0}, {"c", "abc", 3, 3}};
  for (const AtCase& c : at) EXPECT_EQ(ZRRICHTEXTATFROM(c.needle, c.text, c.start), c.pos) << c.text << c.start;
}

TEST(RichTextRtfToHtmlTest, InputIsNormalisedFirst) {
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(std::string("\xEF\xBB\xBF{\\b x}\0\0", 11))), "<span><strong>x</strong></span>");
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value()), "<span></span>");
  EXPECT_EQ(ZRRICHTEXTRTFTOHTML(Value(5)), "<span>         5</span>");
}

// Random bytes and random RTF-like tokens: no crash, and the HTML is always
// well-formed UTF-8 whatever the input.
TEST(RichTextRtfToHtmlTest, RandomInputGivesUtf8) {
  std::mt19937 gen(23);
  const char* tokens[] = {"{", "}", "\\", "\\b ", "\\u-10179?", "\\u-8704?", "\\'e9", "\\'", "\\*", "{\\fonttbl{\\f0 A;}}",
                          "{\\colortbl;\\red1;}", "\\cf1 ", "\\f0", "\\uc2", "\\par", "x", " ", "\xFF", "\\u", "\\fs99999999999999999999 "};
  for (int round = 0; round < 400; ++round) {
    const std::string s = test::EntradaAleatoria(gen, round, tokens);
    const std::string html = ZRRICHTEXTRTFTOHTML(Value(s));
    EXPECT_TRUE(Utf8Valid(html)) << s;
    EXPECT_TRUE(html.starts_with("<span>") && html.ends_with("</span>"));
  }
}


// RTF as an office suite writes it (tests/data/texts/office_written.rtf, from
// gen_office_written.sh): an emoji whose surrogate halves have a \uc change
// between them, and fonts whose entries hold an alternative name
// ({\*\falt ...}). Its plain text is what unrtf --text reads, where unrtf
// writes "?" for each Unicode escape.
TEST(RichTextRtfToHtmlTest, OfficeSuiteRtfReadsWhole) {
  const std::string rtf = ReadFile(test::DataPath("texts/office_written.rtf"));
  ASSERT_FALSE(rtf.empty());
  const std::string html = ZRRICHTEXTRTFTOHTML(Value(rtf));
  EXPECT_NE(html.find(" \xF0\x9F\x98\x80 fin"), std::string::npos) << html;
  EXPECT_NE(html.find("font-family:Liberation Sans;\">Texto {llaves} y \\barra<"), std::string::npos) << html;
  EXPECT_EQ(html.find("falt"), std::string::npos) << html;
  EXPECT_EQ(html.find("\xEF\xBF\xBD"), std::string::npos) << html;

  if (!test::HerramientaDisponible("unrtf") || !test::HerramientaDisponible("/usr/bin/python3"))
    GTEST_SKIP() << "unrtf is not installed";
  // The plain text with every character outside ASCII as "?" and white space as single blanks.
  std::string visible;
  const std::string plain = ZRRICHTEXTPLAINTEXT(Value(rtf), Value("rtf"));
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto c = static_cast<unsigned char>(plain[i]);
    if (c >= 0x80 && c < 0xC0) continue;
    const char v = c >= 0x80 ? '?' : (c == '\r' || c == '\n' || c == '\t') ? ' ' : static_cast<char>(c);
    if (v == ' ' && (visible.empty() || visible.back() == ' ')) continue;
    visible.push_back(v);
  }
  if (!visible.empty() && visible.back() == ' ') visible.pop_back();
  const std::string cmd = "/usr/bin/python3 '" + test::DataPath("texts/unrtf_visible.py") + "' --text";
  const test::SalidaHerramienta r = test::EjecutarSobreArchivo(cmd, rtf, ".rtf");
  EXPECT_EQ(r.nEstado, 0) << r.cSalida;
  EXPECT_EQ(r.cSalida, visible);
  EXPECT_EQ(visible, "Hola mundo ? fin Texto {llaves} y \\barra");
}

// The HTML of a small corpus is well formed for tidy (Debian package tidy).
TEST(RichTextRtfToHtmlTest, HtmlIsWellFormedForTidy) {
  if (!test::HerramientaDisponible("tidy")) GTEST_SKIP() << "tidy is not installed";
  const char* corpus[] = {
      R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
      R"(\f0\fs24 Hola {\b negrita {\i y cursiva}} \cf1 rojo\highlight2  resaltado\par)"
      R"(\f1\fs21 \ul subrayado\ulnone  \strike tachado\strike0 \super 2\nosupersub \sub i\nosupersub\line)"
      R"(\tab tab \bullet punto caf\u233? \'80 \u-10179?\u-8704? <&>"'\par})",
      R"({\b\i\ul\strike\super x}{\fonttbl{\f0 A"><b>;}}\f0 fuente)",
      R"({\*\generator x;}{\info{\title t}}texto{\pict 01}\u-10179?x)",
  };
  for (const char* rtf : corpus) {
    const std::string doc = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" +
                            ZRRICHTEXTRTFTOHTML(Value(rtf)) + "</body></html>\n";
    const test::SalidaHerramienta r = test::EjecutarSobreArchivo("tidy -errors -q", doc, ".html");
    EXPECT_EQ(r.nEstado, 0) << rtf << "\n" << r.cSalida;
    EXPECT_EQ(r.cSalida, "") << rtf;
  }
}

}  // namespace
}  // namespace zr
