/*
 * A local event loop runs until the dialog emits finished or is destroyed. Hiding it alone quits
 * nothing.
 */
#include "ui/ModalRun.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

namespace pelmiro {

int RunModal(QDialog& dialog) {
  if (dialog.windowModality() == Qt::NonModal) dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setResult(0);
  QPointer<QDialog> guard(&dialog);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  dialog.show();
  loop.exec(QEventLoop::DialogExec);
  // If the dialog was destroyed during the wait, the result is Rejected.
  return guard ? guard->result() : static_cast<int>(QDialog::Rejected);
}

}  // namespace pelmiro
