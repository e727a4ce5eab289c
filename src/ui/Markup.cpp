#include "ui/Markup.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/QtText.h"

namespace pelmiro {
namespace {

struct TNamedColour {
  std::string_view Name;
  QRgb Rgb;
};

// The colour names the markup may use, matched without regard to case.
constexpr std::array<TNamedColour, 18> kNamedColours{{
    {"clBlack", qRgb(0, 0, 0)},
    {"clMaroon", qRgb(128, 0, 0)},
    {"clGreen", qRgb(0, 128, 0)},
    {"clOlive", qRgb(128, 128, 0)},
    {"clNavy", qRgb(0, 0, 128)},
    {"clPurple", qRgb(128, 0, 128)},
    {"clTeal", qRgb(0, 128, 128)},
    {"clGray", qRgb(128, 128, 128)},
    {"clSilver", qRgb(192, 192, 192)},
    {"clRed", qRgb(255, 0, 0)},
    {"clLime", qRgb(0, 255, 0)},
    {"clYellow", qRgb(255, 255, 0)},
    {"clBlue", qRgb(0, 0, 255)},
    {"clFuchsia", qRgb(255, 0, 255)},
    {"clAqua", qRgb(0, 255, 255)},
    {"clWhite", qRgb(255, 255, 255)},
    {"clLtGray", qRgb(192, 192, 192)},
    {"clDkGray", qRgb(128, 128, 128)},
}};

int HexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// "#RRGGBB" (either case) or a colour name; nothing for anything else.
std::optional<QColor> ParseColour(const QString& value) {
  if (value.startsWith(u'#')) {
    if (value.size() != 7) return std::nullopt;
    uint rgb = 0;
    for (qsizetype i = 1; i < value.size(); ++i) {
      const int digit = HexDigit(value[i]);
      if (digit < 0) return std::nullopt;
      rgb = rgb * 16 + static_cast<uint>(digit);
    }
    return QColor(QRgb(rgb));
  }
  for (const auto& colour : kNamedColours) {
    if (value.compare(
            QLatin1StringView(colour.Name.data(), static_cast<qsizetype>(colour.Name.size())),
            Qt::CaseInsensitive) == 0) {
      return QColor(colour.Rgb);
    }
  }
  return std::nullopt;
}

bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameChar(QChar c) { return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'-'; }

// One tag as written: <name attr="v" attr='v' attr=v attr> or </name>.
struct TTag {
  bool Closing = false;
  QString Name;  // lower case
  // Names in lower case; no value for an attribute written without one.
  std::vector<std::pair<QString, std::optional<QString>>> Attributes;
  qsizetype End = 0;  // just past the '>'

  // The value of the first attribute `name` that has one.
  const QString* Attribute(QStringView name) const {
    for (const auto& [key, value] : Attributes) {
      if (key == name && value) return &*value;
    }
    return nullptr;
  }
};

// Reads the tag that starts at s[pos] == '<'; nothing when it is not a well-formed tag.
std::optional<TTag> ParseTag(const QString& s, qsizetype pos) {
  const qsizetype n = s.size();
  qsizetype i = pos + 1;
  TTag tag;
  if (i < n && s[i] == u'/') {
    tag.Closing = true;
    ++i;
  }
  const qsizetype nameStart = i;
  while (i < n && IsLetter(s[i])) ++i;
  if (i == nameStart) return std::nullopt;
  tag.Name = s.mid(nameStart, i - nameStart).toLower();

  const auto skipSpace = [&] {
    const qsizetype from = i;
    while (i < n && IsSpace(s[i])) ++i;
    return i > from;
  };
  if (tag.Closing) {
    skipSpace();
    if (i >= n || s[i] != u'>') return std::nullopt;
    tag.End = i + 1;
    return tag;
  }
  for (;;) {
    const bool spaced = skipSpace();
    if (i >= n) return std::nullopt;
    if (s[i] == u'>') {
      tag.End = i + 1;
      return tag;
    }
    if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'>') {
      tag.End = i + 2;
      return tag;
    }
    if (!spaced) return std::nullopt;  // "<a,b>", "<a href="x"y>"
    const qsizetype keyStart = i;
    while (i < n && IsNameChar(s[i])) ++i;
    if (i == keyStart) return std::nullopt;
    QString key = s.mid(keyStart, i - keyStart).toLower();
    std::optional<QString> value;
    const qsizetype afterKey = i;
    skipSpace();
    if (i < n && s[i] == u'=') {
      ++i;
      skipSpace();
      if (i >= n) return std::nullopt;
      if (s[i] == u'"' || s[i] == u'\'') {
        const QChar quote = s[i++];
        const qsizetype valueStart = i;
        while (i < n && s[i] != quote) ++i;
        if (i >= n) return std::nullopt;
        value = s.mid(valueStart, i - valueStart);
        ++i;
      } else {
        const qsizetype valueStart = i;
        while (i < n && !IsSpace(s[i]) && s[i] != u'>') ++i;
        if (i == valueStart) return std::nullopt;
        value = s.mid(valueStart, i - valueStart);
      }
    } else {
      i = afterKey;  // an attribute without a value; what follows is read anew
    }
    tag.Attributes.emplace_back(std::move(key), std::move(value));
  }
}

void AppendEscaped(QString& out, QChar c) {
  switch (c.unicode()) {
    case '<':
      out += u"&lt;";
      break;
    case '>':
      out += u"&gt;";
      break;
    case '&':
      out += u"&amp;";
      break;
    case '"':
      out += u"&quot;";
      break;
    default:
      out += c;
  }
}

// The entities that the system writes into text so that it shows literally.
struct TEntity {
  QStringView Name;
  QChar Char;
};
constexpr std::array<TEntity, 4> kEntities{
    {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}}};

class TTranslator {
 public:
  explicit TTranslator(const QColor& linkColor)
      : link_style_("color:" + linkColor.name() + "; text-decoration:underline") {}

  TRichText Translate(const QString& s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
      const QChar c = s[i];
      if (c == u'<') {
        const auto tag = ParseTag(s, i);
        if (tag && Apply(*tag)) {
          i = tag->End;
        } else {
          out_ += "&lt;";
          ++i;
        }
      } else if (c == u'&') {
        i += AppendEntity(QStringView(s).mid(i));
      } else if (c == u'\r' || c == u'\n') {
        // Only `br` starts a new row. A line break in the text (a service's reply keeps its
        // own) is white space, as in any markup: it can neither push the rest of the line, the
        // address line's link with it, out of sight, nor make the line as tall as the list.
        out_ += ' ';
        i += (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ? 2 : 1;
      } else {
        AppendEscaped(out_, c);
        ++i;
      }
    }
    CloseDownTo(0);
    return {std::move(out_), std::move(anchors_)};
  }

 private:
  enum class TOpen { Anchor, Font };

  qsizetype AppendEntity(QStringView rest) {
    for (const auto& entity : kEntities) {
      if (rest.startsWith(entity.Name)) {
        AppendEscaped(out_, entity.Char);
        return entity.Name.size();
      }
    }
    out_ += "&amp;";
    return 1;
  }

  // Writes what a subset tag stands for; false when the tag is not one of the subset (it is
  // then shown as text).
  bool Apply(const TTag& tag) {
    if (tag.Closing) {
      if (tag.Name == "a") return Close(TOpen::Anchor);
      if (tag.Name == "font") return Close(TOpen::Font);
      return false;
    }
    if (tag.Name == "br") {
      out_ += "<br>";
      return true;
    }
    if (tag.Name == "a") {
      const QString* href = tag.Attribute(u"href");
      if (!href) return false;
      Close(TOpen::Anchor);  // links do not nest
      const QString target = QString::number(anchors_.size());
      anchors_.append(*href);
      out_ += "<a href=\"" + target + "\" style=\"" + link_style_ + "\">";
      open_.push_back(TOpen::Anchor);
      return true;
    }
    if (tag.Name == "font") {
      const QString* value = tag.Attribute(u"color");
      if (!value) return false;
      const auto colour = ParseColour(*value);
      if (!colour) return false;
      out_ += "<span style=\"color:" + colour->name() + "\">";
      open_.push_back(TOpen::Font);
      return true;
    }
    if (tag.Name == "img") {
      const QString* src = tag.Attribute(u"src");
      if (!src) return false;
      // Only the pictures of our own store; a name never becomes a path or an address.
      if (src->compare("logo", Qt::CaseInsensitive) == 0) {
        const QString* alignment = tag.Attribute(u"alignment");
        const bool middle = alignment && alignment->compare("middle", Qt::CaseInsensitive) == 0;
        out_ += "<img src=\"qrc" + QString::fromLatin1(kLogoResource) + u'"';
        if (middle) out_ += " align=\"middle\"";
        out_ += u'>';
      }
      return true;
    }
    return false;
  }

  // Closes the innermost open element of `kind` and everything opened inside it.
  bool Close(TOpen kind) {
    for (std::size_t depth = open_.size(); depth-- > 0;) {
      if (open_[depth] == kind) {
        CloseDownTo(depth);
        return true;
      }
    }
    return false;
  }

  void CloseDownTo(std::size_t depth) {
    while (open_.size() > depth) {
      out_ += open_.back() == TOpen::Anchor ? "</a>" : "</span>";
      open_.pop_back();
    }
  }

  const QString link_style_;
  QString out_;
  QStringList anchors_;
  std::vector<TOpen> open_;
};

}  // namespace

TRichText TranslateMarkup(const std::string& cp1251Markup, const QColor& linkColor) {
  return TTranslator(linkColor).Translate(FromCp1251(cp1251Markup));
}

}  // namespace pelmiro
