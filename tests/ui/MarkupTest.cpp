/*
 * Checks TranslateMarkup, which turns one line of Windows-1251 markup and a link colour into rich
 * text for Qt plus a list of link targets. Some cases compare the produced HTML and anchor list
 * exactly. Others pass the output through QTextDocument and compare only the text a user would
 * read. A seeded random run confirms that Qt only ever receives links into the anchor list,
 * colours, line breaks and the logo picture. W prepares the byte input, and Rendered turns the
 * output back into visible text.
 */
#include "ui/Markup.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <random>

#include "common/Cp1251.h"

namespace pelmiro {
namespace {

// Most cases pass this colour, so the link style they expect carries #000000.
const QColor Black(0, 0, 0);
// Style that every link gets when the colour is black. Cases append it after the numbered href so
// the expected HTML stays short.
const QString Link = QStringLiteral(" style=\"color:#000000; text-decoration:underline\"");

// The source is written in UTF-8, but the translator reads single Windows-1251 bytes, so Cyrillic
// cases are converted first.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// Lets Qt parse the HTML and keeps only the plain text. Entities come out decoded, and tags that
// Qt accepted disappear, so a case sees what the user reads.
QString Rendered(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

TEST(Markup, TranslatesEachElementOfTheSubset) {
  // In the rich text a link points at its place in the anchor list, which keeps its target.
  const struct {
    // Input markup, the exact HTML expected for it, and the link targets in the order their
    // numbers are given.
    const char* Markup;
    QString Html;
    QStringList Anchors;
  } cases[] = {
      {"<a href=\"getip\">x</a>", "<a href=\"0\"" + Link + ">x</a>", {"getip"}},
      {"<a href='getip'>x</a>", "<a href=\"0\"" + Link + ">x</a>", {"getip"}},
      {"<a href=getip>x</a>", "<a href=\"0\"" + Link + ">x</a>", {"getip"}},
      {"<A HREF = \"getip\" target=_blank>x</A>", "<a href=\"0\"" + Link + ">x</a>", {"getip"}},
      {"<a href=\"\">x</a>", "<a href=\"0\"" + Link + ">x</a>", {""}},
      {"<font color=\"clGreen\">ok</font>", "<span style=\"color:#008000\">ok</span>", {}},
      {"<font color=#03C4FC>n</font>", "<span style=\"color:#03c4fc\">n</span>", {}},
      {"<img src=\"logo\" alignment=\"middle\">",
       "<img src=\"qrc:/images/logo.png\" align=\"middle\">",
       {}},
      {"<img src=\"logo\">", "<img src=\"qrc:/images/logo.png\">", {}},
      {"a<br>b<BR/>c<br />d", "a<br>b<br>c<br>d", {}},
      // A line break in the text is white space; only `br` starts a new row.
      {"a\r\nb\nc\rd\n\ne", "a b c d  e", {}},
      // What a line may leave open is closed at its end; a link does not hold another one.
      {"<font color=clRed>x", "<span style=\"color:#ff0000\">x</span>", {}},
      {"<a href=1>x<a href=2>y</a>",
       "<a href=\"0\"" + Link + ">x</a><a href=\"1\"" + Link + ">y</a>",
       {"1", "2"}},
      {"<a href=x><font color=clRed>y</a>z",
       "<a href=\"0\"" + Link + "><span style=\"color:#ff0000\">y</span></a>z",
       {"x"}},
      // Pictures come only from our own store; any other name shows nothing.
      {"<img src=\"/etc/passwd\">x", "x", {}},
      {"<img src=\"http://evil.test/a.png\">x", "x", {}},
  };
  for (const auto& c : cases) {
    // Black is passed so that the expected strings built with Link match.
    const TRichText rich = TranslateMarkup(c.Markup, Black);
    // Streaming the input names the failing case in the test output.
    EXPECT_EQ(rich.Html, c.Html) << c.Markup;
    EXPECT_EQ(rich.Anchors, c.Anchors) << c.Markup;
  }
}

// Colour names match in any letter case, and hex digits are accepted in either case; the output is
// always lowercase six-digit hex.
TEST(Markup, ColourNamesIgnoreCaseAndHexDigitsTakeBothCases) {
  const struct {
    const char* Value;
    const char* Rgb;
  } cases[] = {
      {"clGreen", "#008000"},  {"CLGREEN", "#008000"},   {"clred", "#ff0000"},
      {"ClGray", "#808080"},   {"clBlack", "#000000"},   {"clWhite", "#ffffff"},
      {"clBlue", "#0000ff"},   {"clNavy", "#000080"},    {"clMaroon", "#800000"},
      {"clPurple", "#800080"}, {"clTeal", "#008080"},    {"clOlive", "#808000"},
      {"clSilver", "#c0c0c0"}, {"clLime", "#00ff00"},    {"clYellow", "#ffff00"},
      {"clAqua", "#00ffff"},   {"clFuchsia", "#ff00ff"}, {"#C6C7C9", "#c6c7c9"},
      {"#c6c7c9", "#c6c7c9"},  {"#03C4FC", "#03c4fc"},
  };
  for (const auto& c : cases) {
    // Each value is wrapped in a font element, which must become a span carrying only the colour.
    EXPECT_EQ(TranslateMarkup(std::string("<font color=\"") + c.Value + "\">t</font>", Black).Html,
              QString("<span style=\"color:") + c.Rgb + "\">t</span>")
        << c.Value;
  }
}

// Anything the subset does not cover must reach the screen as the characters typed, entities
// included.
TEST(Markup, EverythingOutsideTheSubsetIsShownAsText) {
  const struct {
    std::string Markup;
    QString Shown;
  } cases[] = {
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"<b>bold</b>", "<b>bold</b>"},
      {"<a>no target</a>", "<a>no target</a>"},
      {"<a href>no value</a>", "<a href>no value</a>"},
      {"<font>no colour</font>", "<font>no colour</font>"},
      {"<font color=\"green\">x</font>", "<font color=\"green\">x</font>"},
      {"<font color=\"#12345\">x</font>", "<font color=\"#12345\">x</font>"},
      {"<font color=\"#12345G\">x</font>", "<font color=\"#12345G\">x</font>"},
      {"<img>", "<img>"},
      {"<a href=\"x\"", "<a href=\"x\""},
      {"<a href=\"x>y", "<a href=\"x>y"},
      {"<a href=\"x\"y>z", "<a href=\"x\"y>z"},
      {"x</font>y</a>", "x</font>y</a>"},
      {"</br>", "</br>"},
      {"a < b > c", "a < b > c"},
      {"<", "<"},
      {"<>", "<>"},
      {"<!-- c -->", "<!-- c -->"},
      {"<p style=\"x\">", "<p style=\"x\">"},
      {"a & b", "a & b"},
      {"&lt;b&gt;x&lt;/b&gt;", "<b>x</b>"},
      {"&quot;q&quot; &amp; &amp;lt;", "\"q\" & &lt;"},
      {"&nbsp;&#60;&AMP;", "&nbsp;&#60;&AMP;"},
      // A domain name holding markup of its own: links and colours of the subset still work,
      // nothing else reaches the rich text engine.
      {"<font color=\"#03C4FC\"><a href=x></font>: ok", ":\u00a0ok"},
      {"<font color=\"#03C4FC\"><i>d</font>: ok", "<i>d: ok"},
      {W("Статус доменов: ёЁ№"), "Статус доменов: ёЁ№"},
  };
  for (const auto& c : cases) {
    QString shown = Rendered(TranslateMarkup(c.Markup, Black).Html);
    // The translator may emit a non-breaking space where the rich text would otherwise drop a
    // plain one. Both sides map it to a space so only the visible words are compared.
    shown.replace(QChar::Nbsp, u' ');
    QString expected = c.Shown;
    expected.replace(QChar::Nbsp, u' ');
    EXPECT_EQ(shown, expected) << c.Markup;
  }
}

TEST(Markup, KeepsLinkTargetsAsWritten) {
  // The second target, in single quotes, holds an entity, double quotes and angle brackets. The
  // third is Cyrillic, converted to bytes by W.
  const std::string markup =
      W("<a href=\"getip\">1</a> <a href='a&amp;b \"c\" <d>'>2</a> <a href=\"адрес\">3</a>");
  const TRichText rich = TranslateMarkup(markup, Black);
  // Targets come back decoded to Unicode, while entities such as &amp; inside them stay
  // unexpanded.
  EXPECT_EQ(rich.Anchors, QStringList({"getip", "a&amp;b \"c\" <d>", "адрес"}));

  QTextDocument numbered;
  numbered.setHtml(rich.Html);
  QStringList numberedTargets;
  // Walks the fragments of the first block only, which is enough because this markup has no break.
  for (auto it = numbered.begin().begin(); !it.atEnd(); ++it) {
    if (it.fragment().charFormat().isAnchor())
      numberedTargets << it.fragment().charFormat().anchorHref();
  }
  // The rich text itself carries only the numbers, counted from 0 in the order the links appear.
  EXPECT_EQ(numberedTargets, QStringList({"0", "1", "2"}));
  // A click on a link finds its target through the number, byte for byte.
  QStringList clickedTargets;
  for (const QString& number : numberedTargets)
    clickedTargets << rich.Anchors.value(number.toInt());
  EXPECT_EQ(clickedTargets, QStringList({"getip", "a&amp;b \"c\" <d>", "адрес"}));
}

TEST(Markup, LinksTakeTheGivenColour) {
  // The given colour goes into the link's own style, here #0000ff.
  EXPECT_EQ(TranslateMarkup("<a href=x>y</a>", QColor(0, 0, 255)).Html,
            "<a href=\"0\" style=\"color:#0000ff; text-decoration:underline\">y</a>");
}

// Random mixes of markup pieces: whatever comes in, Qt sees only our own elements, links point
// into the anchor list and the only picture is the logo.
TEST(Markup, ArbitraryInputYieldsOnlyTheSubset) {
  // Tag fragments, quotes, entities, a line break, a single high byte and whole elements outside
  // the subset (table, paragraph, rule, heading, list) are mixed at random.
  const std::vector<std::string> pieces{
      "<",       ">",    "/",     "a",      " href",      "=",       "\"",
      "'",       " ",    "font",  " color", "clRed",      "#03C4FC", "img",
      " src",    "logo", "br",    "&amp;",  "&",          "\r\n",    "script",
      "x",       "\xC0", "style", "</a>",   "<a href=x>", "</font>", "<img src=logo>",
      "<table>", "<p>",  "<hr>",  "<h1>",   "<ul><li>"};
  // A fixed seed makes all 2000 rounds the same on every run, so a failure can be reproduced from
  // the markup it prints.
  std::mt19937 random(1234);
  for (int round = 0; round < 2000; ++round) {
    std::string markup;
    const int count = std::uniform_int_distribution<int>(1, 24)(random);
    for (int i = 0; i < count; ++i) {
      markup += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    const TRichText rich = TranslateMarkup(markup, Black);
    QTextDocument document;
    document.setHtml(rich.Html);
    // A paragraph, table, list, rule or heading reaching Qt would open another block. A br stays
    // inside the block as a line separator.
    ASSERT_EQ(document.blockCount(), 1) << markup;  // no paragraphs, lists, tables
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      // A bold or heading element getting through would raise the font weight.
      ASSERT_FALSE(format.fontWeight() > QFont::Normal) << markup;
      if (format.isAnchor()) {
        bool ok = false;
        // Each link's href must parse as a whole number that indexes the anchor list.
        const int link = format.anchorHref().toInt(&ok);
        ASSERT_TRUE(ok && link >= 0 && link < rich.Anchors.size()) << markup;
      }
      if (format.isImageFormat()) {
        // The only image allowed is the logo from the program's resources.
        ASSERT_EQ(format.toImageFormat().name(), "qrc:/images/logo.png") << markup;
      }
    }
  }
}

}  // namespace
}  // namespace pelmiro
