#pragma once

#include <QStyledItemDelegate>

namespace pelmiro {

// Paints the domain grid's cells: the ordinary way, then the grid's own text where it has one
// (OwnCellText), then the line that separates the row from the next one.
class TGridCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace pelmiro
