#include "ui/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "common/Texts.h"
#include "ui/QtText.h"

namespace pelmiro {
namespace {

// What a shown box looked like: its size, and how many rows its text took.
struct TSeenBox {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Title;
  int Width = 0;
  int TextRows = 0;
  QStringList Buttons;
};

// Shows a box through `show`, looks at it once it is up and closes it.
TSeenBox Look(const std::function<void()>& show) {
  TSeenBox seen;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label) {
      const int row = QFontMetrics(label->font()).lineSpacing();
      seen.TextRows = (label->heightForWidth(label->width()) + row / 2) / row;
      if (seen.TextRows <= 0) seen.TextRows = (label->height() + row / 2) / row;
    }
    seen.Icon = box->icon();
    seen.Title = box->windowTitle();
    seen.Width = box->width();
    for (const QAbstractButton* button : box->buttons()) seen.Buttons << button->text();
    box->done(QMessageBox::Ok);
  });
  timer.start();
  show();
  return seen;
}

TEST(MessageBoxes, EachWrittenLineStaysOneRow) {
  // The start-up comparison: two written lines, the first wider than Qt's usual box.
  const QString text =
      FromCp1251(text::kAddressChangedFirst + "255.255.255.254" + text::kAddressChangedMiddle +
                 "255.255.255.253" + text::kAddressChangedLast);
  const TSeenBox seen = Look([&] { ShowInfoBox(nullptr, text, QStringLiteral("Информация")); });
  EXPECT_EQ(seen.Icon, QMessageBox::Information);
  EXPECT_EQ(seen.Title, QStringLiteral("Информация"));
  EXPECT_EQ(seen.TextRows, 2);
}

TEST(MessageBoxes, TextWiderThanTheScreenStillWrapsWithinIt) {
  const QString text = QStringLiteral("слово ").repeated(200);
  const TSeenBox seen = Look([&] { ShowErrorBox(nullptr, text); });
  EXPECT_EQ(seen.Icon, QMessageBox::Critical);
  EXPECT_GT(seen.TextRows, 2);
  EXPECT_LE(seen.Width, QApplication::primaryScreen()->availableGeometry().width());
}

// One button, reading "ОК" in Cyrillic letters like every other button of the program (Qt's own
// text is the Latin "OK").
TEST(MessageBoxes, TheOneButtonReadsOkInCyrillic) {
  const QString cyrillic_ok = QString::fromUtf8("\u041E\u041A");
  const TSeenBox info =
      Look([] { ShowInfoBox(nullptr, QStringLiteral("текст"), QStringLiteral("Информация")); });
  EXPECT_EQ(info.Buttons, QStringList{cyrillic_ok});
  const TSeenBox error = Look([] { ShowErrorBox(nullptr, QStringLiteral("текст")); });
  EXPECT_EQ(error.Buttons, QStringList{cyrillic_ok});
  EXPECT_EQ(FromCp1251(text::kOkButton), cyrillic_ok);
}

}  // namespace
}  // namespace pelmiro
