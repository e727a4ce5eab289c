#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "common/Texts.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"
#include "ui/Trace.h"

namespace pelmiro {
namespace {

// QMessageBox breaks any text wider than about half the screen into more rows, even where each
// written line would fit on its own ("...изменился" alone on a row). The box is made wide enough
// for its longest written line instead, as long as that line fits well within the screen.
void KeepLinesWhole(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return;
  label->ensurePolished();
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (QString line : box.text().split(u'\n')) {
    line.remove(u'\r');
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  const QScreen* screen = box.screen();
  const int room = screen ? screen->availableGeometry().width() * 3 / 4 : 640;
  constexpr int kRounding = 2;  // fractional advances, so that the last word never wraps
  if (widest + kRounding <= room) label->setMinimumWidth(widest + kRounding);
}

void ShowBox(QMessageBox::Icon icon, QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(FromCp1251(text::kOkButton));  // as on every other button
  // Modal to the window it belongs to, not to the whole program: the tray icon is a window of
  // its own, and its menu and double-click must work while a box is open.
  if (parent) box.setWindowModality(Qt::WindowModal);
  KeepLinesWhole(box);
  Trace(QStringLiteral("box: ") + text);
  RunModal(box);
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
  ShowBox(QMessageBox::Critical, parent, QApplication::applicationDisplayName(), text);
}

void ShowInfoBox(QWidget* parent, const QString& text, const QString& caption) {
  ShowBox(QMessageBox::Information, parent, caption, text);
}

}  // namespace pelmiro
