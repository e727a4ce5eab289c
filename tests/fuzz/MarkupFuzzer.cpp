// A status line from outside through the markup translator. Whatever the line holds, the rich
// text that reaches Qt holds only the elements the translator itself writes (links, coloured
// spans, line breaks, the logo), properly nested, with every link numbered into the anchor list;
// all else is escaped text. Outside text escaped the way the program escapes service replies
// stays text: no element comes of it, and it shows exactly as it came.

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzKit.h"
#include "common/Cp1251.h"
#include "common/MarkupText.h"
#include "common/Texts.h"
#include "ui/Markup.h"

namespace pelmiro::fuzz {
namespace {

const QColor kLinkColour(0x12, 0x34, 0x56);
const std::string kLinkStyle = "\" style=\"color:#123456; text-decoration:underline\">";
const std::string kLogo = "<img src=\"qrc:/images/logo.png\"";

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

constexpr std::pair<std::string_view, char> kEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};

// The entity at `text[i]`, if it is one that the translator writes.
const std::pair<std::string_view, char>* EntityAt(std::string_view text, std::size_t i) {
  for (const auto& entity : kEntities) {
    if (text.substr(i, entity.first.size()) == entity.first) return &entity;
  }
  return nullptr;
}

// Escaped text back; nothing when it holds a raw '&', '<', '>' or '"'.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<' || text[i] == '>' || text[i] == '"') return std::nullopt;
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const auto* entity = EntityAt(text, i);
    if (!entity) return std::nullopt;
    out += entity->second;
    i += entity->first.size();
  }
  return out;
}

struct TRendered {
  std::string text;  // as shown: entities decoded, each <br> a LF
  int links = 0;
  bool onlyBreaks = true;  // no element but <br>
  int breaks = 0;          // <br> elements
};

// Reads the html that the translator wrote, checking it token by token against what the
// translator may write. Link targets are "0", "1", ... in order.
TRendered Render(const std::string& html) {
  TRendered out;
  std::vector<char> open;  // 'a' or 's'
  std::size_t i = 0;
  const auto at = [&](std::string_view token) { return html.compare(i, token.size(), token) == 0; };
  const auto fail = [&](const char* what) {
    Fail(what, "at " + std::to_string(i) + " of " + Printable(html), __FILE__, __LINE__);
  };
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      if (at("<br>")) {
        out.text += '\n';
        ++out.breaks;
        i += 4;
        continue;
      }
      out.onlyBreaks = false;
      if (at("</a>") || at("</span>")) {
        const char kind = html[i + 2] == 'a' ? 'a' : 's';
        if (open.empty() || open.back() != kind) fail("a closing tag that closes nothing open");
        open.pop_back();
        i += kind == 'a' ? 4 : 7;
      } else if (at("<span style=\"color:#")) {
        i += 20;
        for (int d = 0; d < 6; ++d, ++i) {
          if (i >= html.size() || !IsLowerHex(html[i])) fail("a colour that is not #rrggbb");
        }
        if (!at("\">")) fail("a span with more than a colour");
        i += 2;
        open.push_back('s');
      } else if (at("<a href=\"")) {
        for (const char kind : open) {
          if (kind == 'a') fail("a link inside a link");
        }
        i += 9;
        const std::size_t end = html.find('"', i);
        if (end == std::string::npos) fail("an unterminated link target");
        const auto href = Unescaped(std::string_view(html).substr(i, end - i));
        if (!href) fail("a link target that is not escaped");
        if (*href != std::to_string(out.links)) fail("a link target out of order");
        i = end;
        if (!at(kLinkStyle)) fail("a link with other attributes");
        i += kLinkStyle.size();
        ++out.links;
        open.push_back('a');
      } else if (at(kLogo)) {
        i += kLogo.size();
        if (at(" align=\"middle\">")) {
          i += 16;
        } else if (at(">")) {
          i += 1;
        } else {
          fail("a picture with other attributes");
        }
      } else {
        fail("an element the markup subset does not have");
      }
      continue;
    }
    if (c == '>' || c == '"') fail("a raw > or \" in text");
    if (c == '&') {
      const auto* entity = EntityAt(html, i);
      if (!entity) fail("a raw & in text");
      out.text += entity->second;
      i += entity->first.size();
      continue;
    }
    out.text += c;
    ++i;
  }
  if (!open.empty()) fail("an element left open");
  return out;
}

// What a text shows as: each CR LF, CR or LF one blank (only <br> breaks a line).
std::string Shown(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' || utf8[i] == '\n') {
      out += ' ';
      if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

void CheckAnyLine(const std::string& line) {
  const TRichText numbered = TranslateMarkup(line, kLinkColour);
  const TRendered rendered = Render(numbered.Html.toStdString());
  FUZZ_CHECK(rendered.links == numbered.Anchors.size(),
             std::to_string(rendered.links) + " links, " + std::to_string(numbered.Anchors.size()) +
                 " anchors for " + Printable(line));

  // A click finds its target in the anchor list: every target comes from the line itself.
  const std::string utf8 = Cp1251ToUtf8(line);
  for (const QString& anchor : numbered.Anchors) {
    FUZZ_CHECK(utf8.find(anchor.toStdString()) != std::string::npos,
               "a link target that the line does not hold: " + Printable(line));
  }
}

void CheckEscapedText(const std::string& outside) {
  const std::string shown = Shown(Cp1251ToUtf8(outside));

  const TRichText alone = TranslateMarkup(EscapeMarkupText(outside), kLinkColour);
  const TRendered rendered = Render(alone.Html.toStdString());
  FUZZ_CHECK(rendered.onlyBreaks && rendered.breaks == 0 && alone.Anchors.isEmpty(),
             "escaped text became an element or a line break: " + Printable(outside));
  FUZZ_CHECK(rendered.text == shown,
             "escaped text shows as " + Printable(rendered.text) + ", not " + Printable(shown));

  // As the address line shows a reply: the text, then the program's own query link.
  const TRendered suffix =
      Render(TranslateMarkup(text::kQueryLinkSuffix, kLinkColour).Html.toStdString());
  const TRichText line =
      TranslateMarkup(EscapeMarkupText(outside) + text::kQueryLinkSuffix, kLinkColour);
  const TRendered withLink = Render(line.Html.toStdString());
  FUZZ_CHECK(line.Anchors == QStringList{"getip"},
             "the reply changed the links: " + Printable(outside));
  FUZZ_CHECK(withLink.text == shown + suffix.text,
             "the reply shows as " + Printable(withLink.text));
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  pelmiro::fuzz::CheckAnyLine(input);
  pelmiro::fuzz::CheckEscapedText(input);
  return 0;
}
