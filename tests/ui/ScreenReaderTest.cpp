#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include "BuildConfig.h"
#include "DialogTestKit.h"
#include "ScratchDir.h"
#include "common/Texts.h"
#include "settings/SettingsHandler.h"
#include "ui/About.h"
#include "ui/MorNamePassGridM.h"
#include "ui/QtText.h"
#include "ui/SettingsForm.h"

// What a screen reader is told about the settings dialog and the About box.
namespace pelmiro {
namespace {

using test::Settle;

QAccessibleInterface* Accessible(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  EXPECT_NE(face, nullptr);
  return face;
}

class SettingsReaderTest : public ::testing::Test {
 protected:
  SettingsReaderTest()
      : settings_(dir_.Path(), dir_.Path() + "pelmiro", autostart_), form_(settings_, [] {}) {}

  void SetUp() override {
    SeedRandom(7);
    InitSettings(settings_);
  }

  void Store(const std::vector<std::string>& domains, const std::vector<std::string>& passwords) {
    settings_.ReplaceEntries(domains, passwords);
    settings_.Save();
  }

  TMorNamePassGridM* Grid() { return form_.Grid(); }

  test::TScratchDir dir_;
  test::TMemoryAutostart autostart_;
  TSettingsHandler settings_;
  TSettingsForm form_;
};

TEST_F(SettingsReaderTest, TheGridIsATableNamedAfterItsDomains) {
  Store({"myhome"}, {"secret1"});
  ASSERT_TRUE(test::ShowActive(form_));
  QAccessibleInterface* table = Accessible(Grid());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Домены"));
  QAccessibleTableInterface* cells = table->tableInterface();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->columnDescription(0), QStringLiteral("Имя"));
  EXPECT_EQ(cells->columnDescription(1), QStringLiteral("Пароль"));
}

// A password cell is read as the words that the grid shows there, never as empty and never as
// the password; the blank row of a grid without entries says the same. (A dialog for each case:
// without a screen reader listening, the cells that the toolkit keeps are not told of changes.)
TEST(SettingsReader, PasswordCellsAreReadAsHidden) {
  struct TCase {
    const char* Label;
    std::vector<std::string> Domains;
    std::vector<std::string> Passwords;
    QString Name;
  };
  const std::vector<TCase> cases = {
      {"entry", {"myhome"}, {"secret1"}, QStringLiteral("myhome")},
      {"blank row", {}, {}, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    test::TScratchDir dir;
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(dir.Path(), dir.Path() + "pelmiro", autostart);
    InitSettings(settings);
    settings.ReplaceEntries(c.Domains, c.Passwords);
    settings.Save();
    TSettingsForm form(settings, [] {});
    ASSERT_TRUE(test::ShowActive(form));
    QAccessibleInterface* table = Accessible(form.Grid());
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->rowCount(), 1);
    QAccessibleInterface* name = cells->cellAt(0, 0);
    QAccessibleInterface* password = cells->cellAt(0, 1);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(name->text(QAccessible::Name), c.Name);
    EXPECT_EQ(password->text(QAccessible::Name), FromCp1251(text::kEncryptedPassword));
  }
}

TEST_F(SettingsReaderTest, TheEditorsBoxesAreNamedAfterTheirColumns) {
  Store({"myhome"}, {"secret1"});
  ASSERT_TRUE(test::ShowActive(form_));
  Grid()->OpenEditor(0);
  ASSERT_NE(Grid()->Editor(), nullptr);
  QAccessibleInterface* name = Accessible(Grid()->Editor()->NameBox());
  QAccessibleInterface* password = Accessible(Grid()->Editor()->PassBox());
  ASSERT_NE(name, nullptr);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(name->role(), QAccessible::EditableText);
  EXPECT_EQ(name->text(QAccessible::Name), QStringLiteral("Имя"));
  EXPECT_EQ(name->text(QAccessible::Value), QStringLiteral("myhome"));
  EXPECT_EQ(password->role(), QAccessible::EditableText);
  EXPECT_EQ(password->text(QAccessible::Name), QStringLiteral("Пароль"));
  EXPECT_TRUE(password->state().passwordEdit);
}

TEST_F(SettingsReaderTest, TheDialogIsNamedByItsTitle) {
  ASSERT_TRUE(test::ShowActive(form_));
  QAccessibleInterface* dialog = Accessible(&form_);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Настройки"));
}

// The About box has no title bar and paints its title: both the title and the line below it are
// told as text.
TEST(AboutReader, TitleAndTextsAreRead) {
  TAboutForm about;
  about.show();
  Settle();
  QAccessibleInterface* box = Accessible(&about);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::Dialog);
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Qinsor Pelmiro"));
  const QString expected = FromCp1251(text::kVersionPrefix) + QString::fromLatin1(build::Version) +
                           "\n\n" + QStringLiteral("Сервис Qinsor") + "\n" +
                           QString::fromUtf8("\u00A9 Pelmiro developers");
  EXPECT_EQ(box->text(QAccessible::Description), expected);
  about.hide();
}

}  // namespace
}  // namespace pelmiro
