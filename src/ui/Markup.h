#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <string>

// The status lines' markup is a small HTML subset: <a href>, <img src alignment>,
// <font color>, <br>. It is translated here into Qt rich text. Everything outside the subset
// (other tags, broken tags, stray '<' or '&') is shown as text, so nothing in a line can
// reach Qt's HTML engine as HTML of its own.
namespace pelmiro {

// The picture that <img src="logo"> shows (a Qt resource path).
inline constexpr const char* kLogoResource = ":/images/logo.png";

struct TRichText {
  QString Html;
  // Link targets in the order of the links, exactly as the markup holds them. In Html the
  // links point at their position here ("0", "1", ...), so a click maps back byte for byte.
  QStringList Anchors;
};

// Qt rich text for one Windows-1251 markup line, with numbered link targets (see TRichText);
// links are underlined in `linkColor`.
TRichText TranslateMarkup(const std::string& cp1251Markup, const QColor& linkColor);

}  // namespace pelmiro
