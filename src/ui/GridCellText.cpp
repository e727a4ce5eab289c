/*
 * Picks the cells whose text the grid paints itself, in italics. Every password-column cell shows
 * a fixed text instead of the password. A name-column cell flagged with kPlaceholderRole shows its
 * display text. Every other cell gets nothing.
 */
#include "ui/GridCellText.h"

#include <QFontMetrics>
#include <QPalette>
#include <QStyle>

#include "common/Texts.h"
#include "ui/DomainEntryModel.h"
#include "ui/QtText.h"

namespace pelmiro {

std::optional<TOwnCellText> OwnCellText(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  const bool password = index.column() == 1;
  const bool placeholder = index.column() == 0 && index.data(kPlaceholderRole).toBool();
  if (!password && !placeholder) return std::nullopt;

  const bool selected = option.state.testFlag(QStyle::State_Selected);
  TOwnCellText own;
  own.Font = option.font;
  own.Font.setItalic(true);
  if (password) {
    own.Text = FromCp1251(text::kEncryptedPassword);
    // Grey on the plain background, white on the selection colour.
    own.Color = selected ? QColor(Qt::white) : QColor(128, 128, 128);
  } else {
    own.Text = index.data(Qt::DisplayRole).toString();
    // The colour group follows whether the window is active, as the style's own text would.
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    own.Color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  }
  const int text_height = QFontMetrics(own.Font).height();
  // The text is centred vertically, rounding down: a 17-pixel cell and a 13-pixel font give top +
  // 2.
  own.TopLeft = QPoint(option.rect.left() + (password ? 3 : 2),
                       option.rect.top() + (option.rect.height() - text_height) / 2);
  return own;
}

}  // namespace pelmiro
