/*
 * Each grid cell is painted in three steps: the current style draws it the ordinary way, then the
 * text that OwnCellText supplies (if any) goes over it, then a one-pixel line in the style's grid
 * colour goes along the cell's bottom edge.
 */
#include "ui/GridCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <optional>

#include "ui/GridCellText.h"

namespace pelmiro {

void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  // The grid draws its own dotted frame around the whole current row, so a per-cell focus frame
  // would double it.
  opt.state &= ~QStyle::State_HasFocus;
  const QRect line_rect = opt.rect;
  opt.rect.setBottom(opt.rect.bottom() - 1);  // the last pixel row is the grid line

  const std::optional<TOwnCellText> own = OwnCellText(opt, index);
  // The style then paints only the background and selection, so the cell's own text is not drawn
  // twice.
  if (own) opt.text.clear();
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  painter->save();
  if (own) {
    painter->setFont(own->Font);
    painter->setPen(own->Color);
    // The text stops at the cell's edge (the grid line excluded) and does not spill into the next
    // column.
    painter->setClipRect(opt.rect);
    // Qt places text by its baseline.
    painter->drawText(own->TopLeft + QPoint(0, QFontMetrics(own->Font).ascent()), own->Text);
    painter->setClipping(false);
  }
  const QColor grid_color(
      static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget)));
  painter->setPen(grid_color);
  painter->drawLine(line_rect.bottomLeft(), line_rect.bottomRight());
  painter->restore();
}

}  // namespace pelmiro
