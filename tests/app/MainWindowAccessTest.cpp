#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "FormKit.h"

// The main window used from the keyboard alone, and as a screen reader sees it.
namespace pelmiro {
namespace {

using test::TFormKit;

// The control of `window` that holds the focus (the focus may sit in a part of one, such as a
// link of the status list), by its object name.
QString FocusedControl(const QWidget& window) {
  QWidget* focus = QApplication::focusWidget();
  while (focus && focus->parentWidget() != &window) focus = focus->parentWidget();
  return focus ? focus->objectName() : QStringLiteral("<none>");
}

TEST(MainWindowKeys, TabReachesEveryControlInOrder) {
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->findChild<QPushButton*>(QStringLiteral("bInfo"))->setFocus(Qt::TabFocusReason);

  // Each control once, in the order they stand, until the walk comes round again.
  QStringList walk = {FocusedControl(*form)};
  for (int press = 0; press < 30 && (walk.size() < 2 || walk.back() != walk.front()); ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (FocusedControl(*form) != walk.back()) walk << FocusedControl(*form);
  }
  EXPECT_EQ(walk, (QStringList{"bInfo", "bSettings", "bUpdate", "lbInfo", "bInfo"}));
}

TEST(MainWindowKeys, TheButtonsWorkFromTheKeyboard) {
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* update = form->findChild<QPushButton*>(QStringLiteral("bUpdate"));
  update->setFocus(Qt::TabFocusReason);
  QTest::keyClick(update, Qt::Key_Space);
  EXPECT_EQ(kit.Runs, 1);
}

TEST(MainWindowReader, TheWindowIsAFrameNamedByItsTitle) {
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Qinsor Pelmiro"));
  // Its buttons are in the tree below it, named by their captions.
  QStringList buttons;
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* child = window->child(i);
    if (child && child->role() == QAccessible::Button) buttons << child->text(QAccessible::Name);
  }
  EXPECT_EQ(buttons.size(), 3) << buttons.join(", ").toStdString();
}

}  // namespace
}  // namespace pelmiro
