#pragma once

#include <QColor>
#include <QFont>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStyleOptionViewItem>
#include <optional>

namespace pelmiro {

// Text that the domain grid paints itself in a cell: "Зашифрованный пароль" in the password
// column, the placeholder name in the name column. `TopLeft` is the top-left corner of the text.
struct TOwnCellText {
  QString Text;
  QFont Font;
  QColor Color;
  QPoint TopLeft;
};

// For a cell drawn in `option.rect` (the grid line below it excluded); nothing for the cells
// that are drawn the ordinary way.
std::optional<TOwnCellText> OwnCellText(const QStyleOptionViewItem& option,
                                        const QModelIndex& index);

}  // namespace pelmiro
