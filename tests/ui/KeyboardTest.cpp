#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "ScratchDir.h"
#include "common/Cp1251.h"
#include "settings/SettingsHandler.h"
#include "ui/About.h"
#include "ui/MorNamePassGridM.h"
#include "ui/SettingsForm.h"

// The settings dialog and the About box used from the keyboard alone.
namespace pelmiro {
namespace {

// QTest::toString hands over a string made with new[]: it is freed here.
std::string KeyName(Qt::Key key) {
  const std::unique_ptr<char[]> name(QTest::toString(key));
  return name.get();
}

using test::Settle;
using TPairs = std::vector<std::pair<std::string, std::string>>;

// The widget that holds the focus, named by its object name, or by its parent's when it has none.
QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return QStringLiteral("<none>");
  if (!focus->objectName().isEmpty()) return focus->objectName();
  return focus->parentWidget() ? focus->parentWidget()->objectName() + "/?" : QStringLiteral("?");
}

// Presses `key` on whatever holds the focus, as a keyboard does.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, key, modifiers);
  Settle();
}

class DialogKeysTest : public ::testing::Test {
 protected:
  DialogKeysTest()
      : settings_(dir_.Path(), dir_.Path() + "pelmiro", autostart_), form_(settings_, [] {}) {}

  void SetUp() override {
    SeedRandom(7);
    InitSettings(settings_);
    settings_.ReplaceEntries({"myhome", "other"}, {"secret1", "xsecretx"});
    settings_.Save();
    ASSERT_TRUE(test::ShowActive(form_));
  }

  TMorNamePassGridM* Grid() { return form_.Grid(); }

  // Gives the grid the focus as Tab would and selects `row`.
  void FocusRow(int row) {
    Grid()->setFocus(Qt::TabFocusReason);
    Grid()->SetCurrentRow(row);
    Settle();
    ASSERT_TRUE(Grid()->hasFocus());
  }

  TPairs GridPairs() {
    TPairs pairs;
    for (const TDomainEntry& entry : Grid()->Entries()) {
      pairs.emplace_back(entry.Name, entry.Password);
    }
    return pairs;
  }

  test::TScratchDir dir_;
  test::TMemoryAutostart autostart_;
  TSettingsHandler settings_;
  TSettingsForm form_;
};

TEST_F(DialogKeysTest, TabWalksEveryControlInOrderAndShiftTabWalksBack) {
  const QStringList order = {"cbShowNotifiesInTray", "cbNotifyOnChange", "cbAutostart",
                             "cbModemRouter",        "npgDomains",       "bAddDomain",
                             "bDelDomain",           "bCancel",          "bSave"};
  form_.findChild<QWidget*>(order.front())->setFocus(Qt::TabFocusReason);
  Settle();
  QStringList forward = {FocusName()};
  for (int i = 0; i < order.size(); ++i) {
    Press(Qt::Key_Tab);
    forward << FocusName();
  }
  EXPECT_EQ(forward, order + QStringList{order.front()});

  QStringList back = {FocusName()};
  for (int i = 0; i < order.size(); ++i) {
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    back << FocusName();
  }
  QStringList reversed(order.rbegin(), order.rend());
  EXPECT_EQ(back, QStringList{order.front()} + reversed);
}

TEST_F(DialogKeysTest, EnterOrF2OnTheSelectedRowOpensItsEditor) {
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  };
  // The keypad's Enter comes with the keypad modifier.
  for (const TCase c : {TCase{Qt::Key_Return, Qt::NoModifier},
                        TCase{Qt::Key_Enter, Qt::KeypadModifier}, TCase{Qt::Key_F2, {}}}) {
    SCOPED_TRACE(KeyName(c.Key));
    FocusRow(1);
    Press(c.Key, c.Modifiers);
    ASSERT_NE(Grid()->Editor(), nullptr);
    EXPECT_EQ(Grid()->Editor()->Row(), 1);
    EXPECT_TRUE(Grid()->Editor()->NameBox()->hasFocus());
    EXPECT_EQ(Grid()->Editor()->EName(), QStringLiteral("other"));
    // Escape gives the edit up and leaves the focus on the grid, for the next key.
    Press(Qt::Key_Escape);
    EXPECT_EQ(Grid()->Editor(), nullptr);
    EXPECT_TRUE(Grid()->hasFocus());
    EXPECT_EQ(GridPairs(), (TPairs{{"myhome", "secret1"}, {"other", "xsecretx"}}));
  }
}

TEST_F(DialogKeysTest, AnEntryIsEditedWithoutAMouse) {
  FocusRow(0);
  Press(Qt::Key_Down);
  EXPECT_EQ(Grid()->CurrentRow(), 1);
  Press(Qt::Key_F2);
  ASSERT_NE(Grid()->Editor(), nullptr);
  Grid()->Editor()->NameBox()->selectAll();
  test::TypeText(Grid()->Editor()->NameBox(), QStringLiteral("office"));
  Press(Qt::Key_Tab);  // into the password box, the editor stays open
  ASSERT_NE(Grid()->Editor(), nullptr);
  EXPECT_TRUE(Grid()->Editor()->PassBox()->hasFocus());
  test::TypeText(Grid()->Editor()->PassBox(), QStringLiteral("pw9"));
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid()->Editor(), nullptr);
  EXPECT_EQ(GridPairs(), (TPairs{{"myhome", "secret1"}, {"office", "pw9"}}));
  EXPECT_TRUE(Grid()->hasFocus());
}

TEST_F(DialogKeysTest, ButtonsAndBoxesWorkFromTheKeyboard) {
  auto* autostart = form_.findChild<QCheckBox*>(QStringLiteral("cbAutostart"));
  const bool was = autostart->isChecked();
  autostart->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Space);
  EXPECT_NE(autostart->isChecked(), was);

  // "Добавить" from the keyboard adds an entry and opens its editor.
  form_.findChild<QWidget*>(QStringLiteral("bAddDomain"))->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Space);
  ASSERT_NE(Grid()->Editor(), nullptr);
  EXPECT_EQ(Grid()->EntryCount(), 3);
  EXPECT_TRUE(Grid()->Editor()->NameBox()->hasFocus());
}

TEST_F(DialogKeysTest, TheFocusedGridLooksFocused) {
  FocusRow(0);
  const QImage focused = Grid()->grab().toImage();
  form_.findChild<QWidget*>(QStringLiteral("cbAutostart"))->setFocus(Qt::TabFocusReason);
  Settle();
  ASSERT_FALSE(Grid()->hasFocus());
  const QImage unfocused = Grid()->grab().toImage();
  EXPECT_NE(focused, unfocused);
}

// The About box closes from the keyboard as from a click: Enter, Space, Escape.
TEST(AboutKeys, EnterSpaceAndEscapeClose) {
  TAboutForm about;
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(KeyName(key));
    QTimer::singleShot(0, &about, [&about, key] {
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus ? focus : &about, key);
      if (about.isVisible()) about.done(-1);  // the key did not close it
    });
    EXPECT_NE(about.exec(), -1);
    EXPECT_FALSE(about.isVisible());
  }
}

}  // namespace
}  // namespace pelmiro
