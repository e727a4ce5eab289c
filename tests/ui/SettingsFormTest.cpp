/*
 * Drives TSettingsForm with real clicks, keys and typing. The form works against a
 * TSettingsHandler in a scratch folder, with autostart kept in memory. Each test first seeds the
 * store, through FirstRun or Store, then shows the dialog and works its check boxes, the domain
 * grid and the grid's row editor. It then checks the grid's entries, the store, the INI bytes on
 * disk, the message boxes TBoxCatcher catches, and how often the rebuild callback ran. The tests
 * expect that callback only after a save that succeeded. It snapshots the store at that moment, so
 * a test can tell both whether something was committed and what.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "DialogTestKit.h"
#include "ScratchDir.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "settings/SettingsHandler.h"
#include "ui/MorNamePassGridM.h"
#include "ui/QtText.h"
#include "ui/SettingsForm.h"

namespace pelmiro {
namespace {

using test::Settle;
using test::TBoxCatcher;
using TPairs = std::vector<std::pair<std::string, std::string>>;

// Pairs each domain with the password of the same index, under the handler's lock. Passwords must
// therefore be at least as long as Domains.
TPairs StorePairs(TSettingsHandler& settings) {
  std::lock_guard guard(settings.Lock());
  TPairs pairs;
  for (std::size_t i = 0; i < settings.Domains.size(); ++i) {
    pairs.emplace_back(settings.Domains[i], settings.Passwords[i]);
  }
  return pairs;
}

// Lists entries, not rows. The blank row shown for an empty store is not an entry, so this gives
// nothing for it.
TPairs GridPairs(const TMorNamePassGridM& grid) {
  TPairs pairs;
  for (const TDomainEntry& entry : grid.Entries()) pairs.emplace_back(entry.Name, entry.Password);
  return pairs;
}

class SettingsFormTest : public ::testing::Test {
 protected:
  // The members are declared in the order dir_, autostart_, settings_, then the counters, then
  // form_. Each is therefore built before the next one's constructor uses it, and reordering them
  // would hand over unbuilt objects.
  SettingsFormTest()
      : settings_(dir_.Path(), dir_.Path() + "pelmiro", autostart_), form_(settings_, [this] {
          // Counts how many times the form asks for a rebuild after saving.
          ++rebuilds_;
          // Records what the store held when asked, so a test can check that the rebuild saw the
          // committed entries.
          rebuilt_with_ = StorePairs(settings_);
        }) {}

  // Fixes the seed before each test so every run draws the same values.
  void SetUp() override { SeedRandom(7); }

  // The first-run settings, saved.
  void FirstRun() { InitSettings(settings_); }

  // Starts from the first-run settings, swaps their single placeholder entry for the given pairs
  // and saves. The INI file then holds exactly what the dialog will load.
  void Store(const TPairs& pairs) {
    FirstRun();
    std::vector<std::string> domains;
    std::vector<std::string> passwords;
    for (const auto& [name, password] : pairs) {
      domains.push_back(name);
      passwords.push_back(password);
    }
    settings_.ReplaceEntries(domains, passwords);
    settings_.Save();
  }

  // A failed ASSERT in a helper returns from the helper only, not from the test that called it.
  void Show() { ASSERT_TRUE(test::ShowActive(form_)); }

  template <typename T>
  T* Get(const char* name) {
    // Looks a widget up by object name. When the name is missing it reports a failure and returns
    // null.
    T* widget = form_.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void Click(const char* button) {
    QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton);
    // Lets queued events run, such as boxes, closing editors and focus moves, before the test
    // looks.
    Settle();
  }
  TMorNamePassGridM* Grid() { return form_.Grid(); }
  void DoubleClickRow(int row) {
    // A double-click at the centre of the row's name cell opens the row editor, which tests then
    // reach through Editor().
    test::DoubleClick(Grid()->viewport(),
                      Grid()->visualRect(Grid()->model()->index(row, 0)).center());
  }
  // Raw bytes, so a test can tell an untouched file from one written again with the same contents.
  std::string Ini() const { return test::ReadFileBytes(settings_.IniPath()); }

  test::TScratchDir dir_;
  test::TMemoryAutostart autostart_;
  TSettingsHandler settings_;
  int rebuilds_ = 0;
  TPairs rebuilt_with_;
  TSettingsForm form_;
};

TEST_F(SettingsFormTest, WindowAndControls) {
  FirstRun();
  Show();
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Настройки"));
  // The dialog keeps a fixed size, matching the layout of the controls listed below.
  EXPECT_EQ(form_.size(), QSize(412, 359));
  EXPECT_TRUE(form_.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(form_.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(form_.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form_.font().pointSize(), 8);

  struct TControl {
    const char* Name;
    QRect Geometry;
    QString Text;
  };
  const std::vector<TControl> controls = {
      {"gbOther", {8, 3, 397, 110}, "Разное"},
      {"cbShowNotifiesInTray", {11, 19, 374, 16}, "Показывать сообщения в трее"},
      {"cbNotifyOnChange", {11, 41, 374, 16}, "Сообщать о смене IP-адреса"},
      {"cbAutostart", {11, 63, 374, 17}, "Автозапуск при входе в систему"},
      {"cbModemRouter", {11, 86, 374, 17}, "Модем в режиме роутера"},
      {"gbDomains", {8, 127, 397, 194}, "Домены"},
      {"npgDomains", {11, 20, 374, 133}, ""},
      {"bAddDomain", {11, 159, 91, 25}, "Добавить"},
      {"bDelDomain", {108, 159, 91, 25}, "Удалить"},
      {"bSave", {331, 327, 73, 25}, "ОК"},
      {"bCancel", {8, 327, 73, 25}, "Отмена"},
  };
  // Geometry is relative to each widget's parent: the group boxes and buttons sit on the form, the
  // check boxes, grid and entry buttons inside their group. Every push button also carries a 16 x
  // 16 picture.
  for (const TControl& c : controls) {
    SCOPED_TRACE(c.Name);
    QWidget* widget = Get<QWidget>(c.Name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.Geometry);
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      EXPECT_EQ(box->title(), c.Text);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(button->text(), c.Text);
      if (qobject_cast<QPushButton*>(widget)) {
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
      }
    }
  }
  // The two columns total 368 pixels, inside the grid's 374-pixel width.
  EXPECT_EQ(Grid()->columnWidth(0), 178);
  EXPECT_EQ(Grid()->columnWidth(1), 190);
  EXPECT_EQ(Grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Имя"));
  EXPECT_EQ(Grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Пароль"));
  EXPECT_EQ(Get<QWidget>("bSave")->parentWidget(), &form_);
  EXPECT_EQ(Grid()->parentWidget(), Get<QWidget>("gbDomains"));
}

TEST_F(SettingsFormTest, CentredOverItsParent) {
  FirstRun();
  QWidget main_window;
  main_window.setGeometry(100, 80, 465, 401);
  main_window.show();
  // The main window is passed as the parent, and the dialog must come up centred over it to within
  // 4 pixels.
  TSettingsForm form(
      settings_, [] {}, &main_window);
  form.show();
  Settle();
  EXPECT_LE((form.geometry().center() - main_window.geometry().center()).manhattanLength(), 4);
  form.close();
}

TEST_F(SettingsFormTest, FirstRunFill) {
  FirstRun();
  Show();
  // The first-run defaults are both notification boxes on, autostart and modem router off.
  EXPECT_TRUE(Get<QCheckBox>("cbShowNotifiesInTray")->isChecked());
  EXPECT_TRUE(Get<QCheckBox>("cbNotifyOnChange")->isChecked());
  EXPECT_FALSE(Get<QCheckBox>("cbAutostart")->isChecked());
  EXPECT_FALSE(Get<QCheckBox>("cbModemRouter")->isChecked());
  // The store starts with one placeholder entry, shown and selected in row 0.
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{text::DomainPlaceholder, text::PasswordPlaceholder}}));
  EXPECT_EQ(Grid()->RowCount(), 1);
  EXPECT_EQ(Grid()->CurrentRow(), 0);

  // A style option for a 178 x 17 cell, the name column's width, asks OwnCellText what the grid
  // itself draws in each cell.
  QStyleOptionViewItem option;
  option.initFrom(Grid());
  option.rect = QRect(0, 0, 178, 17);
  const auto name = OwnCellText(option, Grid()->model()->index(0, 0));
  ASSERT_TRUE(name);
  // The placeholder name is drawn in italics.
  EXPECT_TRUE(name->Font.italic());
  const auto password = OwnCellText(option, Grid()->model()->index(0, 1));
  ASSERT_TRUE(password);
  // The password cell shows the fixed hidden-password words, never the password.
  EXPECT_EQ(password->Text, FromCp1251(text::kEncryptedPassword));
}

TEST_F(SettingsFormTest, DeleteRefusedForTheLastEntry) {
  FirstRun();
  Show();
  TBoxCatcher catcher;
  Click("bDelDomain");
  // Deleting the only entry is refused with an information box, and the entry stays.
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kCannotDeleteLast));
  EXPECT_EQ(catcher.Boxes()[0].Title, FromCp1251(text::kInfoTitle));
  EXPECT_EQ(catcher.Boxes()[0].Icon, QMessageBox::Information);
  EXPECT_EQ(Grid()->EntryCount(), 1);
}

TEST_F(SettingsFormTest, AddRefusedThenDeleteThenLastDeleteRefused) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  Show();
  TBoxCatcher catcher;
  Click("bAddDomain");
  ASSERT_NE(Grid()->Editor(), nullptr);
  // Add opens the editor on a new row after the two stored ones, holding the placeholder name.
  EXPECT_EQ(Grid()->Editor()->Row(), 2);
  EXPECT_EQ(Grid()->RowEntry(2).Name, text::DomainPlaceholder);
  test::TypeText(Grid()->Editor()->NameBox(), "beta");  // taken
  QTest::keyClick(Grid()->Editor()->NameBox(), Qt::Key_Return);
  Settle();
  // The new row with the taken name is dropped, and the box explains why.
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}, {"beta", "pb"}}));
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kNameRefusedTaken));

  catcher.Clear();
  Click("bDelDomain");  // the selected row: the last one, after the new entry went
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}}));
  EXPECT_TRUE(catcher.Boxes().empty());
  // With one entry left, the same button is now refused.
  Click("bDelDomain");
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}}));
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kCannotDeleteLast));
}

// Cancel discards every change in the dialog; the next showing reloads from the store.
TEST_F(SettingsFormTest, CancelLeavesTheStoreAndTheNextShowingRefills) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  const std::string file_before = Ini();
  Show();
  Click("bAddDomain");
  test::TypeText(Grid()->Editor()->NameBox(), "gamma");
  test::TypeText(Grid()->Editor()->PassBox(), "pg");
  QTest::keyClick(Grid()->Editor()->NameBox(), Qt::Key_Return);
  // Row 0 is selected first so that the delete removes alpha.
  Grid()->SetCurrentRow(0);
  Click("bDelDomain");
  Get<QCheckBox>("cbModemRouter")->click();
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"beta", "pb"}, {"gamma", "pg"}}));

  Click("bCancel");
  EXPECT_FALSE(form_.isVisible());
  // Result() reads Accepted after Cancel too. Only the store, the file and the rebuild count show
  // that nothing was applied.
  EXPECT_EQ(form_.result(), QDialog::Accepted);
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"alpha", "pa"}, {"beta", "pb"}}));
  EXPECT_FALSE(settings_.ModemRouter);
  EXPECT_EQ(Ini(), file_before);
  EXPECT_EQ(rebuilds_, 0);

  // The added entry and the ticked check box are gone once the dialog is shown again.
  Show();
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}, {"beta", "pb"}}));
  EXPECT_FALSE(Get<QCheckBox>("cbModemRouter")->isChecked());
}

// OK rewrites the whole file even when only a check box changed.
TEST_F(SettingsFormTest, OkWithOnlyACheckBoxChangedRewritesAndSaves) {
  FirstRun();
  const std::string file_before = Ini();
  Show();
  // Clicks near the left end of the check box instead of its default centre.
  QTest::mouseClick(Get<QCheckBox>("cbModemRouter"), Qt::LeftButton, {}, QPoint(8, 8));
  Click("bSave");

  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(form_.result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.ModemRouter);
  EXPECT_EQ(rebuilds_, 1);
  const std::string file_after = Ini();
  EXPECT_NE(file_after.find("ModemRouter=1"), std::string::npos);
  EXPECT_NE(file_after.find("[Domain1]"), std::string::npos);
  EXPECT_NE(file_after, file_before);  // written anew, with fresh keys

  // A second handler with its own autostart rereads the file, proving that the file alone carries
  // the entry and the flag.
  test::TMemoryAutostart other_autostart;
  TSettingsHandler reread(dir_.Path(), dir_.Path() + "pelmiro", other_autostart);
  ASSERT_TRUE(reread.Load());
  EXPECT_EQ(StorePairs(reread), (TPairs{{text::DomainPlaceholder, text::PasswordPlaceholder}}));
  EXPECT_TRUE(reread.ModemRouter);
}

// Ticking autostart stores the program path in quotes. Unticking it and pressing OK leaves an
// empty value.
TEST_F(SettingsFormTest, OkWritesAndRemovesTheAutostartValue) {
  FirstRun();
  Show();
  Get<QCheckBox>("cbAutostart")->setChecked(true);
  Click("bSave");
  EXPECT_EQ(autostart_.Value, "\"" + dir_.Path() + "pelmiro\"");
  Show();
  EXPECT_TRUE(Get<QCheckBox>("cbAutostart")->isChecked());
  Get<QCheckBox>("cbAutostart")->setChecked(false);
  Click("bSave");
  EXPECT_EQ(autostart_.Value, "");
}

TEST_F(SettingsFormTest, StoreWithoutRecordsGivesOneEmptyRecord) {
  // A file with a [Config] section only and no domain sections.
  test::WriteFileBytes(settings_.IniPath(),
                       "[Config]\r\nPrevIpAddr=-1\r\nNotifyOnChange=1\r\n"
                       "ShowNotifiesInTray=1\r\nModemRouter=0\r\n");
  ASSERT_TRUE(settings_.Load());
  ASSERT_TRUE(StorePairs(settings_).empty());
  Show();
  // The grid shows one blank row that is not an entry.
  EXPECT_EQ(Grid()->RowCount(), 1);
  EXPECT_EQ(Grid()->EntryCount(), 0);
  // Saving turns the blank row into a single empty pair and writes its section.
  Click("bSave");
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"", ""}}));
  EXPECT_NE(Ini().find("[Domain1]"), std::string::npos);
  EXPECT_EQ(rebuilt_with_, (TPairs{{"", ""}}));
}

// Saving is made to fail in two ways. Each must show the message in an error box, keep the dialog
// open and skip the rebuild.
TEST_F(SettingsFormTest, FailedSaveIsShownAndTheDialogStaysOpen) {
  struct TCase {
    const char* Label;
    std::function<void()> Break;
    std::string Message;
  };
  namespace fs = std::filesystem;
  const std::vector<TCase> cases = {
      {"autostart value refused",
       [this] {
         // The in-memory autostart refuses writes, and ticking the box makes OK try one.
         autostart_.Refuse = true;
         Get<QCheckBox>("cbAutostart")->setChecked(true);
       },
       "Failed to set data for 'MorPelmiro'"},
      {"settings file not writable",
       [this] {
         fs::remove(settings_.IniPath());
         // A folder under the INI file's name makes writing the file fail.
         fs::create_directory(settings_.IniPath());
       },
       "Unable to write to " + settings_.IniPath()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    Store({{"alpha", "pa"}});
    Show();
    c.Break();
    // A flag change and a rename make it visible that the store took the dialog's values although
    // the save failed.
    Get<QCheckBox>("cbNotifyOnChange")->setChecked(false);
    DoubleClickRow(0);
    test::TypeText(Grid()->Editor()->NameBox(), "renamed");
    TBoxCatcher catcher;
    Click("bSave");

    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].Text, QString::fromStdString(c.Message));
    EXPECT_EQ(catcher.Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(rebuilds_, 0);
    // The store holds what the dialog held.
    EXPECT_EQ(StorePairs(settings_), (TPairs{{"renamed", "pa"}}));
    EXPECT_FALSE(settings_.NotifyOnChange);

    // Resets everything the case broke, so the next case starts from a store it can save. Store at
    // the top of the loop writes the file again.
    Click("bCancel");
    EXPECT_FALSE(form_.isVisible());
    autostart_.Refuse = false;
    if (fs::is_directory(settings_.IniPath())) fs::remove(settings_.IniPath());
    // The failed autostart case can leave the flag set in the store.
    settings_.Autostart = false;
  }
}

// OK first commits an edit still open in the grid, while Cancel drops it.
TEST_F(SettingsFormTest, OkCommitsAnOpenEditorAndCancelDropsIt) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  Show();
  DoubleClickRow(1);
  test::TypeText(Grid()->Editor()->NameBox(), "gamma");
  Click("bSave");
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"alpha", "pa"}, {"gamma", "pb"}}));
  EXPECT_EQ(rebuilt_with_, StorePairs(settings_));
  EXPECT_FALSE(form_.isVisible());

  Show();
  DoubleClickRow(0);
  // A guarded pointer turns null when the editor is deleted, so the test can see the editor
  // destroyed.
  QPointer<TEditorRow> editor = Grid()->Editor();
  test::TypeText(editor->NameBox(), "delta");
  Click("bCancel");
  EXPECT_FALSE(form_.isVisible());
  // Cancel destroyed the editor, and the store kept the earlier save.
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"alpha", "pa"}, {"gamma", "pb"}}));
}

// The buttons act on what the user saw when pressing them: a quick click lands before the
// editor has been committed by anything else.
TEST_F(SettingsFormTest, DeleteWhileEditingDeletesTheEditedRowOnly) {
  Store({{"a1", "p1"}, {"b2", "p2"}, {"c3", "p3"}});
  Show();
  TBoxCatcher catcher;
  Click("bAddDomain");
  ASSERT_NE(Grid()->Editor(), nullptr);
  // The freshly added row goes together with its editor, leaving the three stored entries.
  Click("bDelDomain");
  EXPECT_EQ(Grid()->Editor(), nullptr);
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"a1", "p1"}, {"b2", "p2"}, {"c3", "p3"}}));
  // The selection lands on the last remaining row.
  EXPECT_EQ(Grid()->CurrentRow(), 2);

  // An existing entry being edited goes, edit and all; the rows around it stay.
  DoubleClickRow(1);
  test::TypeText(Grid()->Editor()->NameBox(), "renamed");
  Click("bDelDomain");
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"a1", "p1"}, {"c3", "p3"}}));
  EXPECT_TRUE(catcher.Boxes().empty());

  // The last entry stays, and so does its editor.
  Click("bDelDomain");
  DoubleClickRow(0);
  Click("bDelDomain");
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kCannotDeleteLast));
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"a1", "p1"}}));
  // Refusing the delete leaves the open editor as it was.
  EXPECT_NE(Grid()->Editor(), nullptr);
}

// Each refused edit shows its box, writes nothing and leaves the editor open with the focus in the
// refused box. Escape then gives the edit up.
TEST_F(SettingsFormTest, OkWithARefusedEditTellsAndKeepsTheEditorOpen) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  const std::string file_before = Ini();
  Show();
  struct TCase {
    const char* Label;
    std::function<void()> Edit;
    std::string Box;  // what the box says
    bool InPassword;  // the focus goes back to the password box, else to the name box
  };
  const std::vector<TCase> cases = {
      {"new entry without a name", [this] { Click("bAddDomain"); },
       text::kNameRefusedEmpty + "\n" + text::kNameRefusedFixOrEscape, false},
      {"name of another entry",
       [this] {
         DoubleClickRow(1);
         test::TypeText(Grid()->Editor()->NameBox(), "alpha");
       },
       text::kNameRefusedTaken + "\n" + text::kNameRefusedFixOrEscape, false},
      // Taken with the old password, the entry would keep one the user did not choose.
      {"new entry with a password outside Windows-1251",
       [this] {
         Click("bAddDomain");
         test::TypeText(Grid()->Editor()->NameBox(), "delta");
         test::TypeText(Grid()->Editor()->PassBox(), QStringLiteral("p\u0101ss"));
       },
       text::kPasswordBadCharacter + "\n" + text::kPasswordRefusedFixOrEscape, true},
      // Nothing typed is cut.
      {"27-character name",
       [this] {
         DoubleClickRow(0);
         // A name of 27 characters is refused outright, not shortened.
         test::TypeText(Grid()->Editor()->NameBox(), "abcdefghijklmnopqrstuvwxyz0");
       },
       text::kNameRefusedTooLong + "\n" + text::kNameRefusedFixOrEscape, false},
      {"17-character password",
       [this] {
         DoubleClickRow(1);
         // A password of 17 characters is refused.
         test::TypeText(Grid()->Editor()->PassBox(), "0123456789abcdefg");
       },
       text::kPasswordRefusedTooLong + "\n" + text::kPasswordRefusedFixOrEscape, true},
      {"new entry without a password",
       [this] {
         Click("bAddDomain");
         test::TypeText(Grid()->Editor()->NameBox(), "delta");
       },
       text::kPasswordRefusedMissing + "\n" + text::kPasswordRefusedFixOrEscape, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    c.Edit();
    QPointer<TEditorRow> editor = Grid()->Editor();
    ASSERT_FALSE(editor.isNull());
    // Kept so the test can check that the refusal did not change what was typed.
    const QString typed_name = editor->EName();
    const QString typed_password = editor->EPass();
    TBoxCatcher catcher;
    Click("bSave");
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(c.Box));
    EXPECT_TRUE(form_.isVisible());
    // The file is untouched, byte for byte.
    EXPECT_EQ(Ini(), file_before);
    EXPECT_EQ(rebuilds_, 0);
    // The editor is still there with what was typed, the dialog's focus in the refused box.
    ASSERT_FALSE(editor.isNull()) << "the editor closed";
    ASSERT_EQ(Grid()->Editor(), editor.data());
    EXPECT_EQ(editor->EName(), typed_name);
    EXPECT_EQ(editor->EPass(), typed_password);
    EXPECT_EQ(form_.focusWidget(), c.InPassword ? editor->PassBox() : editor->NameBox());
    // Giving the edit up restores the two stored entries, so every case starts from the same grid.
    QTest::keyClick(form_.focusWidget(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}, {"beta", "pb"}}));
  }

  // Corrected, "ОК" saves.
  DoubleClickRow(1);
  test::TypeText(Grid()->Editor()->NameBox(), "gamma");
  Click("bSave");
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"alpha", "pa"}, {"gamma", "pb"}}));
}

// A quick double-click on "Добавить": the second click finds the new entry untouched in the
// editor and leaves it there, without a box and without a second entry.
TEST_F(SettingsFormTest, QuickDoubleClickOnAddKeepsTheNewEntry) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  Show();
  TBoxCatcher catcher;
  auto* add = Get<QPushButton>("bAddDomain");
  // Both clicks land on the button before anything is typed into the new row.
  test::DoubleClick(add, add->rect().center());
  Settle();
  EXPECT_TRUE(catcher.Boxes().empty());
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"},
                                        {"beta", "pb"},
                                        {text::DomainPlaceholder, text::PasswordPlaceholder}}));
  QPointer<TEditorRow> editor = Grid()->Editor();
  ASSERT_FALSE(editor.isNull());
  EXPECT_EQ(editor->Row(), 2);
  EXPECT_EQ(form_.focusWidget(), editor->NameBox());
  test::TypeText(form_.focusWidget(), "gamma");
  // Tab moves from the name box to the password box. Return then commits the row.
  QTest::keyClick(form_.focusWidget(), Qt::Key_Tab);
  test::TypeText(form_.focusWidget(), "pg");
  QTest::keyClick(form_.focusWidget(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}, {"beta", "pb"}, {"gamma", "pg"}}));

  // Typed into, the new entry is committed by the next click, which adds another.
  Click("bAddDomain");
  test::TypeText(Grid()->Editor()->NameBox(), "delta");
  test::TypeText(Grid()->Editor()->PassBox(), "pd");
  // The second click commits delta into row 3 and opens another new row, number 4.
  Click("bAddDomain");
  ASSERT_NE(Grid()->Editor(), nullptr);
  EXPECT_EQ(Grid()->Editor()->Row(), 4);
  EXPECT_EQ(Grid()->RowEntry(3).Name, "delta");
  EXPECT_EQ(Grid()->RowEntry(4).Name, text::DomainPlaceholder);
  EXPECT_TRUE(catcher.Boxes().empty());
}

// An edit kept open for a correction is the one to finish: "Добавить" tells why and adds nothing.
TEST_F(SettingsFormTest, AddWhileAnEditWaitsForACorrectionAddsNothing) {
  // The new entry is held open with a name that is too long, then Add is pressed again.
  Store({{"alpha", "pa"}});
  Show();
  Click("bAddDomain");
  QPointer<TEditorRow> editor = Grid()->Editor();
  test::TypeText(editor->NameBox(), "abcdefghijklmnopqrstuvwxyz0");
  test::TypeText(editor->PassBox(), "pw");
  TBoxCatcher catcher;
  Click("bAddDomain");
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text,
            FromCp1251(text::kNameRefusedTooLong + "\n" + text::kNameRefusedFixOrEscape));
  ASSERT_FALSE(editor.isNull()) << "the editor closed";
  ASSERT_EQ(Grid()->Editor(), editor.data());
  // Two entries: alpha and the new one still being edited, with no third added.
  EXPECT_EQ(Grid()->EntryCount(), 2);
  EXPECT_EQ(editor->EName(), "abcdefghijklmnopqrstuvwxyz0");
  EXPECT_EQ(form_.focusWidget(), editor->NameBox());
}

TEST_F(SettingsFormTest, EscapeGivesUpTheEditThenClosesTheDialog) {
  Store({{"alpha", "pa"}});
  const std::string file_before = Ini();
  Show();
  TBoxCatcher catcher;
  Click("bAddDomain");
  // The first Escape only gives up the new row's edit.
  QTest::keyClick(Grid()->Editor()->NameBox(), Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}}));

  // With no editor open, Escape closes the dialog without saving.
  QTest::keyClick(Grid(), Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(Ini(), file_before);
  EXPECT_EQ(rebuilds_, 0);
  EXPECT_TRUE(catcher.Boxes().empty());
}

TEST_F(SettingsFormTest, EnterPressesTheFocusedButtonAndOnlyCommitsInTheEditor) {
  Store({{"alpha", "pa"}});
  const std::string file_before = Ini();
  TBoxCatcher catcher;
  for (const char* name : {"bAddDomain", "bDelDomain", "bSave", "bCancel"}) {
    SCOPED_TRACE(name);
    auto* button = Get<QPushButton>(name);
    // No button is default or auto-default, and none takes focus by click. Return therefore
    // reaches only the widget that has the focus.
    EXPECT_FALSE(button->autoDefault());
    EXPECT_FALSE(button->isDefault());
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  }

  Show();
  Get<QCheckBox>("cbModemRouter")->setChecked(true);
  Get<QPushButton>("bCancel")->setFocus();
  // A held key's repeats press nothing.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(Get<QPushButton>("bCancel"), &repeat);
  Settle();
  EXPECT_TRUE(form_.isVisible());
  // A real Return press on the focused Cancel closes the dialog, and the ticked flag is not
  // written.
  QTest::keyClick(Get<QPushButton>("bCancel"), Qt::Key_Return);
  Settle();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(Ini(), file_before);

  Show();
  Click("bAddDomain");
  test::TypeText(Grid()->Editor()->NameBox(), "delta");
  test::TypeText(Grid()->Editor()->PassBox(), "pd");
  // Return inside the editor commits the row only. The dialog stays open and nothing is saved yet.
  QTest::keyClick(Grid()->Editor()->NameBox(), Qt::Key_Return);
  Settle();
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(Grid()->Editor(), nullptr);
  EXPECT_EQ(rebuilds_, 0);

  Get<QCheckBox>("cbModemRouter")->setChecked(true);
  Get<QPushButton>("bSave")->setFocus();
  // The keypad's Enter on the focused OK saves both the committed row and the flag.
  QTest::keyClick(Get<QPushButton>("bSave"), Qt::Key_Enter, Qt::KeypadModifier);
  Settle();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(settings_.ModemRouter);
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"alpha", "pa"}, {"delta", "pd"}}));
  EXPECT_TRUE(catcher.Boxes().empty());
}

TEST_F(SettingsFormTest, CloseButtonDropsAnOpenEditor) {
  Store({{"alpha", "pa"}});
  Show();
  DoubleClickRow(0);
  QPointer<TEditorRow> editor = Grid()->Editor();
  test::TypeText(editor->NameBox(), "omega");
  // Closing this way drops the open edit, the same as Cancel.
  form_.close();  // what the title bar's close button does
  Settle();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(form_.result(), QDialog::Accepted);
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}}));
  EXPECT_EQ(StorePairs(settings_), (TPairs{{"alpha", "pa"}}));

  Show();
  // Shown again, the dialog opens with no editor and the stored entry unchanged.
  EXPECT_EQ(Grid()->Editor(), nullptr);
  EXPECT_EQ(GridPairs(*Grid()), (TPairs{{"alpha", "pa"}}));
}

}  // namespace
}  // namespace pelmiro
