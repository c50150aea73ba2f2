/*
 * Checks HTML to RTF conversion. It covers whole documents built from tags, lists and inline
 * styles, CSS values read from style attributes, the font and colour tables, tag name and style
 * parsing, and RTF escaping of plain text. Every converted document begins with a fixed header
 * that declares Arial as font 0, followed by a colour table holding any colours found, so most
 * cases compare only the body. Further tests feed random token mixes and require 7-bit output with
 * balanced braces. Others run an outside RTF reader when it is installed, and compare against a
 * stored office-suite oracle file.
 */
#include "engine/texts/RichTextHtmlToRtf.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "engine/values/TextForms.h"
#include "tests/support/EntradaAleatoria.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HerramientaExterna.h"

namespace zr {
namespace {

// The header of an HTML conversion that finds no colour and no font but Arial. The body follows
// its last blank, and one } closes the document.
const std::string kHeader0 =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}{\colortbl;}\viewkind4\uc1\pard\f0\fs24 )";
// The same header without the \colortbl group, as ZRRICHTEXTTORTF writes it for text format.
const std::string kPlainHeader = R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}\viewkind4\uc1\pard\f0\fs24 )";

// Documents with only Arial and no colour: the body between header and final "}".
TEST(RichTextHtmlToRtfTest, TagsAndLists) {
  struct Case {
    const char* html;
    const char* body;
  };
  // An li becomes a group with left indent 360 twips per level (720 when nested) and first-line
  // indent -180, then a bullet for ul or a running number for ol, then \tab. A nested list closes
  // inside its parent item. A stray li after the list still gets a level-one bullet, and ol text
  // outside any li gets no number.
  const Case cases[] = {
      {"<p style='text-align:center'><b>Hola</b> mundo</p>", R"({\qc {\b Hola} mundo}\par )"},
      {"<ul><li>uno</li><li>dos</li></ul>", R"({\pard\li360\fi-180 \bullet\tab uno}\par {\pard\li360\fi-180 \bullet\tab dos}\par )"},
      {"<ol><li>a</li><li>b</li></ol>", R"({\pard\li360\fi-180 1.\tab a}\par {\pard\li360\fi-180 2.\tab b}\par )"},
      {"<ul><li>a<ol><li>b</li></ol></li></ul><li>c</li>",
       R"({\pard\li360\fi-180 \bullet\tab a{\pard\li720\fi-180 1.\tab b}\par }\par {\pard\li360\fi-180 \bullet\tab c}\par )"},
      {"<ol><u>x</u><li>y</li></ol>", R"({\ul x}{\pard\li360\fi-180 1.\tab y}\par )"},
      {"<u>x</u><s>y</s><strike>z</strike><i>w</i><em>v</em><strong>t</strong>",
       R"({\ul x}{\strike y}{\strike z}{\i w}{\i v}{\b t})"},
      {"<sup>2</sup><sub>i</sub><span>s</span><div>d</div>", R"({\super 2}{\sub i}{s}{d}\par )"},
      {"a<br>b<br/>c</br>d<BR />e", R"(a\line b\line c\line d\line e)"},
      {"&lt;b&gt;x&amp;y&nbsp;&euro;", R"(<b>x&y \u8364?)"},
      {"<p>x", R"({x})"},
      {"</p></div>x</span></ul>", R"(\par \par x)"},
      {"a<b", "a"},
      {"<table><tr><td>x</td></tr></table><!-- c -->", "x"},
      {"< P >x</ P >", R"({x}\par )"},
      {"<P STYLE=\"FONT-WEIGHT:BOLD\">x</P>", R"({\b x}\par )"},
      {"<b style=\"font-style:italic;text-decoration:underline line-through;text-align:right\">x</b>",
       R"({\b \i \ul \strike \qr x})"},
      {"<span style=\"text-align:justify\">a</span><span style=\"text-align:left\">b</span>", R"({\qj a}{\ql b})"},
      // Any HTML white space ends a tag name.
      {"<p\nstyle=\"text-align:center\">x</p>", R"({\qc x}\par )"},
      {"<b\tclass=a>x</b\r\n><i\fid=y>z</i>", R"({\b x}{\i z})"},
      {"<ul\r\n><li\nclass=a>x</li></ul>", R"({\pard\li360\fi-180 \bullet\tab x}\par )"},
  };
  // None of these inputs adds a colour or a font, so every body sits between kHeader0 and the
  // closing brace.
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTHTMLTORTF(c.html), kHeader0 + c.body + "}") << c.html;
}

TEST(RichTextHtmlToRtfTest, FontSizesAndWeights) {
  struct Case {
    const char* style;
    const char* controls;
  };
  // Sizes become \fs in half-points. 12px is 9pt, so \fs18. 1.5em, 1.5rem and 150% scale a 12pt
  // base to 18pt, so \fs36. A bare 10.25 is read as points: 20.5 half-points, written as \fs21.
  // Zero, negative and non-numeric sizes add nothing. Weight 600 and bolder in any case give \b;
  // 500, normal and 6 do not. Oblique is not italic.
  const Case cases[] = {
      {"font-size:12px", R"(\fs18 )"},  {"font-size:1.5em", R"(\fs36 )"}, {"font-size:1.5rem", R"(\fs36 )"},
      {"font-size:150%", R"(\fs36 )"},  {"font-size:11pt", R"(\fs22 )"},  {"font-size:10.25", R"(\fs21 )"},
      {"font-size:0", ""},              {"font-size:big", ""},            {"font-size:-3pt", ""},
      {"font-weight:600", R"(\b )"},    {"font-weight:Bolder", R"(\b )"}, {"font-weight:500", ""},
      {"font-weight:normal", ""},       {"font-weight:6", ""},            {"font-style:oblique", ""},
  };
  // The tables object is passed so that a font or colour could register an entry. No case here
  // adds one, so a single instance serves all of them.
  TRichTextRtfTablas tablas;
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTTAGRTFCONTROLS("span", c.style, tablas), c.controls) << c.style;
}

TEST(RichTextHtmlToRtfTest, FontAndColourTables) {
  // Colours join \colortbl in order of first use, after the empty first entry. So the foreground
  // is \cf1 and the background \highlight2, and #F00 expands to 255, 0, 0.
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("<span style=\"color:#F00;background-color:rgb(0,128,0)\">x</span>"),
            R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;\red0\green128\blue0;})"
            R"(\viewkind4\uc1\pard\f0\fs24 {\cf1 \highlight2 x}})");
  // Families match in any case and share one entry under the first spelling, taking only the first
  // family before the comma, so both spans use \f1.
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("<span style=\"font-family: Verdana, sans-serif\">x</span>"
                                "<span style=\"font-family:verdana\">y</span>"),
            R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1 Verdana;}}{\colortbl;})"
            R"(\viewkind4\uc1\pard\f0\fs24 {\f1 x}{\f1 y}})");
  // A quoted first family reads as empty: no font, no control word.
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("<span style=\"font-family:'Times New Roman', serif\">x</span>"), kHeader0 + "{x}}");
  // Style values are read with their entities decoded: a family quoted as
  // &quot; reads as quoted (and so as empty), never as a font "&quot".
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("<span style=\"font-family: &quot;Times New Roman&quot;\">x</span>"), kHeader0 + "{x}}");
  // A plain first family is kept (Verdana), and a decoded &amp; gives the font name A&B in the
  // table.
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("<span style=\"font-family: Verdana, &quot;X&quot;; color:&#039;red&#039;\">x</span>"
                                "<b style=\"font-family:A&amp;B;color:r&#101;d\">y</b>"),
            R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1 Verdana;}{\f2 A&B;}}{\colortbl;})"
            R"(\viewkind4\uc1\pard\f0\fs24 {\f1 x}{\b \f2 y}})");
  // Any "#" and six hex digits joins the colour table, used or not.
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("Order #123456 and #ABCDEF, #abcdef"),
            R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}{\colortbl;\red18\green52\blue86;\red171\green205\blue239;})"
            R"(\viewkind4\uc1\pard\f0\fs24 Order #123456 and #ABCDEF, #abcdef})");
  // Font names are RTF text in the table.
  EXPECT_EQ(ZRRICHTEXTHTMLTORTF("<p style=\"font-family:A}b\\c\">x</p>"),
            R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}{\f1 A\}b\\c;}}{\colortbl;})"
            R"(\viewkind4\uc1\pard\f0\fs24 {\f1 x}\par })");
}

TEST(RichTextHtmlToRtfTest, CssReading) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* property;
    V values;
  };
  // Every occurrence of the property is collected, the name matching in any case and the value
  // keeping its case. A match must begin at a property boundary, so xcolor does not match. The
  // value ends at a blank, a ; or a closing attribute quote, so a family list yields Verdana with
  // its comma. An empty value, or one starting with a quote, yields nothing.
  const Case cases[] = {
      {"color:red;background-color:blue", "color", V{"red"}},
      {"background-color:blue", "Background-Color", V{"blue"}},
      {"style=\"color:red\"", "color", V{"red"}},
      {"COLOR: Red ;color:blue", "color", V{"Red", "blue"}},
      {"xcolor:red", "color", V{}},
      {"color:", "color", V{}},
      {"font-family:'A B', serif", "font-family", V{}},
      {"font-family: Verdana, 'X Y'", "font-family", V{"Verdana,"}},
      {"<p style='color:red'>a</p><p style=\"color:#00f\">b", "color", V{"red", "#00f"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTCSSVALUES(c.text, c.property), c.values) << c.text;
  // The single-value form returns the first match, or empty text when there is none.
  EXPECT_EQ(ZRRICHTEXTCSSVALUE("a:1; color: red ;color:blue", "color"), "red");
  EXPECT_EQ(ZRRICHTEXTCSSVALUE("a:1", "color"), "");

  struct Clean {
    const char* in;
    const char* out;
  };
  // Cleaning strips surrounding quotes, blanks and the list after the first item or its trailing
  // comma.
  const Clean clean[] = {{"\"Arial\", sans", "Arial"}, {" 'A' ", "A"}, {"Verdana,", "Verdana"}, {"", ""}};
  for (const Clean& c : clean) EXPECT_EQ(ZRRICHTEXTCLEANCSSVALUE(c.in), c.out) << c.in;
}

TEST(RichTextHtmlToRtfTest, ColoursNamesAndStyles) {
  struct Colour {
    Value in;
    const char* out;
  };
  // The result is lower-case #rrggbb. Three digits expand by doubling each one. rgb and rgba
  // channels are clamped and their fractions dropped (300 to ff, -5 to 00, 12.7 to 0c), and alpha
  // is ignored. Named colours match in any case. transparent, a bad hex digit, two channels, an
  // unclosed rgb and non-text all give empty text.
  const Colour colours[] = {
      {" #ABCDEF ", "#abcdef"}, {"#abc", "#aabbcc"},         {"#abg", ""},           {"rgb(300, -5, 12.7)", "#ff000c"},
      {"RGBA(1,2,3,0.5)", "#010203"}, {"rgb(1,2)", ""},       {"rgb(1,2,3", ""},      {"Orange", "#ffa500"},
      {"aqua", "#00ffff"},      {"transparent", ""},         {Value(5), ""},         {Value(), ""},
  };
  for (const Colour& c : colours) EXPECT_EQ(ZRRICHTEXTNORMALIZECOLOR(c.in), c.out) << GenericText(c.in);

  struct Hex {
    const char* text;
    bool ok;
  };
  // A hex colour is exactly # and six hex digits of either case, with nothing before or after.
  const Hex hex[] = {{"#a1B2c3", true}, {"#a1B2c", false}, {"a1B2c3x", false}, {"#a1B2cg", false}, {"#a1B2c34", false}};
  for (const Hex& h : hex) EXPECT_EQ(ZRRICHTEXTISHEXCOLOR(h.text), h.ok) << h.text;

  struct Tag {
    const char* text;
    const char* name;
    const char* style;
  };
  // The name is the text before the first white space, with any / removed, so a/b gives ab. The
  // style attribute matches in any case. Its value may be quoted with either quote, or runs to the
  // next blank when unquoted, runs to the end when a quote never closes, and is entity-decoded.
  const Tag tags[] = {
      {"p style='color:red; x' class=y", "p", "color:red; x"},
      {"span STYLE=color:red class=a", "span", "color:red"},
      {"p style=  \"a:b\"", "p", "a:b"},
      {"p style=\"unterminated", "p", "unterminated"},
      {"br/", "br", ""},
      {"a/b c", "ab", ""},
      {"p style=", "p", ""},
      {"p\nstyle=\"a:&quot;b&quot;&amp;c\"", "p", "a:\"b\"&c"},
      {"li\r\n", "li", ""},
      {"span\fclass=x", "span", ""},
  };
  for (const Tag& t : tags) {
    EXPECT_EQ(ZRRICHTEXTTAGNAME(t.text), t.name) << t.text;
    EXPECT_EQ(ZRRICHTEXTTAGSTYLE(t.text), t.style) << t.text;
  }
}

TEST(RichTextHtmlToRtfTest, PlainTextAndEscapes) {
  struct Case {
    Value text;
    const char* rtf;
  };
  const Case cases[] = {
      {"a{b}\\c\n\xC3\xA9", R"(a\{b\}\\c\line \u233?)"},
      {"\xF0\x9F\x98\x80", R"(\u-10179?\u-8704?)"},
      {"\xE2\x82\xAC\r\n\t", "\\u8364?\\line \t"},
      {"\xEF\xBF\xBD", R"(\u-3?)"},
      // Stray and cut-off bytes are characters of their own value.
      {"\x80x\xC3", R"(\u128?x\u195?)"},
      {Value(12), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ZRRICHTEXTRTFTEXT(c.text), c.rtf) << GenericText(c.text);

  // Text format and a missing format are escaped alike and end with \par. RTF passes through
  // untouched and html is converted; both format names are matched after trimming and in any case.
  EXPECT_EQ(ZRRICHTEXTTORTF("a{b}\\c\n\xC3\xA9", "text"), kPlainHeader + R"(a\{b\}\\c\line \u233?\par})");
  EXPECT_EQ(ZRRICHTEXTTORTF("<b>x</b>", Value()), kPlainHeader + R"(<b>x</b>\par})");
  EXPECT_EQ(ZRRICHTEXTTORTF(Value(), "text"), kPlainHeader + R"(\par})");
  EXPECT_EQ(ZRRICHTEXTTORTF("{\\rtf1 x}", " RTF "), "{\\rtf1 x}");
  EXPECT_EQ(ZRRICHTEXTTORTF("<p>x</p>", " Html"), kHeader0 + R"({x}\par })");
}

// Whatever the input, the RTF is 7-bit text whose groups balance.
TEST(RichTextHtmlToRtfTest, RandomInputGivesBalancedSevenBitRtf) {
  std::mt19937 gen(105);
  // The tokens stress escaping: braces, backslash, quotes, stray < and >, multibyte and invalid
  // bytes, a font name holding a brace, and a hex colour.
  const char* tokens[] = {"<p>", "</p>", "<li>", "</li>", "<ol>", "</ol>", "<ul>", "</ul>", "<b>", "</b>", "<br>",
                          "<span style=\"color:#abc;font-family:X{;font-size:9px\">", "</span>", "{", "}", "\\",
                          "&lt;", "&amp;", "<", ">", "x", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "#123456", "'", "\""};
  for (int round = 0; round < 400; ++round) {
    const std::string s = test::EntradaAleatoria(gen, round, tokens);
    const std::string rtf = ZRRICHTEXTHTMLTORTF(s);
    long depth = 0;
    bool ok = true;
    // The byte after each backslash is skipped so that escaped braces do not count. Depth must
    // never drop below zero and must end at zero, and no byte may have its high bit set.
    for (std::size_t i = 0; i < rtf.size(); ++i) {
      const auto c = static_cast<unsigned char>(rtf[i]);
      if (c >= 0x80) ok = false;
      if (c == '\\') ++i;
      else if (c == '{') ++depth;
      else if (c == '}' && --depth < 0) ok = false;
    }
    EXPECT_TRUE(ok && depth == 0) << s;
  }
}


// An outside RTF reader (Debian package unrtf) finds the same visible text
// in the RTF written; tests/data/texts/unrtf_visible.py flattens its output.
// That reader drops the rest of a word after a Unicode escape's fallback
// "?" (the office suite reads such words whole), so here every non-ASCII
// character ends its word.
TEST(RichTextHtmlToRtfTest, UnrtfReadsTheSameVisibleText) {
  if (!test::HerramientaDisponible("unrtf") || !test::HerramientaDisponible("/usr/bin/python3"))
    GTEST_SKIP() << "unrtf is not installed";
  struct Case {
    std::string rtf;
    const char* visible;
  };
  // visible is the reader's text flattened to single blanks. List items keep their bullet or
  // number, tags and styles leave only their text, and br reads as a blank.
  const Case cases[] = {
      {ZRRICHTEXTHTMLTORTF("<p style=\"text-align:center\"><b>Hola</b> caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 "
                           "{x} back\\slash</p>"),
       "Hola caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 {x} back\\slash"},
      {ZRRICHTEXTHTMLTORTF("<ul><li>uno</li><li>dos</li></ul><ol><li>a</li><li>b</li></ol>"),
       "\xE2\x80\xA2 uno \xE2\x80\xA2 dos 1. a 2. b"},
      {ZRRICHTEXTHTMLTORTF("<span style=\"color:#ff0000;font-family:Verdana;font-size:14px\">rojo</span> "
                           "&lt;b&gt; x&amp;y <i>it</i><u>u</u><s>s</s>"),
       "rojo <b> x&y itus"},
      {ZRRICHTEXTHTMLTORTF("ah\xC3\xAD<br>dos<sup>2</sup><sub>i</sub>"), "ah\xC3\xAD dos2i"},
      {ZRRICHTEXTTORTF("a{b}\\c\n\xC3\xB1", "text"), "a{b}\\c \xC3\xB1"},
  };
  const std::string cmd = "/usr/bin/python3 '" + test::DataPath("texts/unrtf_visible.py") + "'";
  for (const Case& c : cases) {
    const test::SalidaHerramienta r = test::EjecutarSobreArchivo(cmd, c.rtf, ".rtf");
    EXPECT_EQ(r.nEstado, 0) << r.cSalida;
    EXPECT_EQ(r.cSalida, c.visible) << c.rtf;
  }
}


// tests/data/texts/office_rtf.tsv holds, per case, the RTF written for the
// HTML and what a headless office suite read in it (gen_office_oracle.sh).
// The RTF must still be the one the suite read, and the suite must have kept
// the bold, italic, colour and alignment the HTML asks for.
TEST(RichTextHtmlToRtfTest, OfficeSuiteKeepsTheFormatting) {
  // For each case name, the runs the suite must have read, separated by |. Each run is text
  // followed by its alignment, bold, italic, underline, strike and colour in braces.
  const std::map<std::string, std::string> intended = {
      {"align_bold_italic", "Hola{align=center,b} | mundo{align=center,i}"},
      {"colours", "rojo{align=right,color=#ff0000} | azul{align=right,color=#0000ff} | "
                  "verde{align=right,color=#008000}"},
      {"css_properties", "w{align=justify,b} | st{align=justify,i} | ud{align=justify,u}"},
      {"nesting", "a{b} | b{b,i} | c{b,i,u} | d{s}"},
      {"list", "l{align=left} | 1. uno \xE2\x80\xA2 dos"},
      {"unicode", "caf&eacute; caf\xC3\xA9 \xE2\x82\xAC{b} | \xF0\x9F\x98\x80{i} | <x>{color=#ff0000}"},
  };
  std::map<std::string, bool> read;
  // Each row holds the case name, the HTML, the RTF written when the oracle was made, and the
  // suite's reading of it. The converter must still write exactly that RTF.
  for (const auto& row : test::ReadTsv("texts/office_rtf.tsv")) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(ZRRICHTEXTHTMLTORTF(row[1]), row[2]) << row[0];
    const auto it = intended.find(row[0]);
    // A row with an unknown name fails here, and the final loop fails for an intended case the
    // file lacks, so the map and the file stay in step.
    ASSERT_NE(it, intended.end()) << row[0];
    EXPECT_EQ(row[3], it->second) << row[0];
    read[row[0]] = true;
  }
  for (const auto& [name, runs] : intended) EXPECT_TRUE(read[name]) << name << " missing from the oracle file";
}

}  // namespace
}  // namespace zr
