#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <optional>

#include "DialogTestKit.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "ui/MorNamePassGridM.h"
#include "ui/QtText.h"

namespace pelmiro {
namespace {

using test::Settle;
using test::TBoxCatcher;

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

std::vector<std::pair<std::string, std::string>> Pairs(const TMorNamePassGridM& grid) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const TDomainEntry& entry : grid.Entries()) pairs.emplace_back(entry.Name, entry.Password);
  return pairs;
}

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(400, 200);
    grid_ = new TMorNamePassGridM(&host_);
    grid_->setGeometry(11, 20, 374, 133);
    grid_->setNameTitle(QStringLiteral("Имя"));
    grid_->setPasswordTitle(QStringLiteral("Пароль"));
    grid_->setNameWidth(178);
    grid_->setPasswordWidth(190);
    other_ = new QPushButton(QStringLiteral("other"), &host_);
    other_->setGeometry(11, 160, 91, 25);
    ASSERT_TRUE(test::ShowActive(host_));
    Fill({{"myhome", "secret1"}, {"other", "xsecretx"}});
  }

  void Fill(const std::vector<std::pair<std::string, std::string>>& entries) {
    grid_->ClearEntries();
    for (const auto& [name, password] : entries) grid_->AddEntry(name, password);
    Settle();
    // Active again after a message box, so that clicks move the focus.
    ASSERT_TRUE(test::ShowActive(host_));
  }

  QPoint RowCentre(int row) const {
    return grid_->visualRect(grid_->model()->index(row, 0)).center();
  }

  void DoubleClickRow(int row) { test::DoubleClick(grid_->viewport(), RowCentre(row)); }

  static void Type(QLineEdit* box, const QString& text) {
    box->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Backspace);
    } else {
      test::TypeText(box, text);
    }
  }

  QWidget host_;
  TMorNamePassGridM* grid_ = nullptr;
  QPushButton* other_ = nullptr;
};

// Where a refused edit leaves the editor: closed, or open with the focus in the box at fault.
enum class TKept { No, InName, InPassword };

// One edit of an existing entry, committed with Enter. The grid holds myhome/secret1 and
// other/xsecretx before each case.
struct TCommitCase {
  const char* Label;
  int Row;
  std::optional<QString> Name;      // typed into the name box; nothing leaves it as it is
  std::optional<QString> Password;  // typed into the password box
  std::vector<std::pair<std::string, std::string>> Expected;
  std::string Box;  // what the box told; empty: no box
  TKept Kept = TKept::No;
};

std::string ToFix(const std::string& reason, TKept kept) {
  return reason + "\n" +
         (kept == TKept::InName ? text::kNameRefusedFixOrEscape
                                : text::kPasswordRefusedFixOrEscape);
}

TEST_F(GridTest, CommitOfAnExistingEntry) {
  const std::vector<std::pair<std::string, std::string>> unchanged = {{"myhome", "secret1"},
                                                                      {"other", "xsecretx"}};
  const QString name27 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0");
  const QString password26 = QStringLiteral("0123456789abcdefghijklmnop");
  const std::vector<TCommitCase> cases = {
      {"unchanged", 0, std::nullopt, std::nullopt, unchanged, {}},
      {"only a new password",
       0,
       std::nullopt,
       "newpw",
       {{"myhome", "newpw"}, {"other", "xsecretx"}},
       {}},
      {"new name, empty password keeps the old",
       0,
       "renamed",
       std::nullopt,
       {{"renamed", "secret1"}, {"other", "xsecretx"}},
       {}},
      {"name of another entry", 0, "other", "pw", unchanged, text::kNameRefusedTaken},
      {"another entry's name in other letter case", 0, "Other", std::nullopt, unchanged,
       text::kNameRefusedTaken},
      {"another entry's name in capitals", 1, "MYHOME", "pw", unchanged, text::kNameRefusedTaken},
      {"its own name in capitals",
       0,
       "MyHome",
       std::nullopt,
       {{"MyHome", "secret1"}, {"other", "xsecretx"}},
       {}},
      {"part of another entry's password",
       0,
       "secret",
       std::nullopt,
       {{"secret", "secret1"}, {"other", "xsecretx"}},
       {}},
      {"part of another entry's name",
       1,
       "myh",
       std::nullopt,
       {{"myhome", "secret1"}, {"myh", "xsecretx"}},
       {}},
      {"empty name", 0, "", "pw", unchanged, text::kNameRefusedEmpty},
      {"spaces only", 0, "   ", std::nullopt, unchanged, text::kNameRefusedEmpty},
      {"space inside", 0, "my home", std::nullopt, unchanged, text::kNameRefusedSpace},
      {"leading space", 0, " myhome", "pw", unchanged, text::kNameRefusedSpace},
      {"equals sign", 0, "a=b", std::nullopt, unchanged, text::kNameRefusedEquals},
      {"character outside Windows-1251", 0, QStringLiteral("d\u014Dm"), std::nullopt, unchanged,
       text::kNameRefusedCharacter},
      {"Cyrillic name and password",
       0,
       QStringLiteral("дом"),
       QStringLiteral("пароль"),
       {{W("дом"), W("пароль")}, {"other", "xsecretx"}},
       {}},
      {"16 characters",
       0,
       "abcdefghijklmnop",
       "0123456789abcdef",
       {{"abcdefghijklmnop", "0123456789abcdef"}, {"other", "xsecretx"}},
       {}},
      // Nothing typed is cut: too long is told, and the editor keeps it for a correction.
      {"17-character name", 0, "abcdefghijklmnopq", std::nullopt, unchanged,
       ToFix(text::kNameRefusedTooLong, TKept::InName), TKept::InName},
      {"27-character name with a password", 1, name27, "pw", unchanged,
       ToFix(text::kNameRefusedTooLong, TKept::InName), TKept::InName},
      {"17-character password", 0, "newname", "0123456789abcdefg", unchanged,
       ToFix(text::kPasswordRefusedTooLong, TKept::InPassword), TKept::InPassword},
      {"26-character password", 1, std::nullopt, password26, unchanged,
       ToFix(text::kPasswordRefusedTooLong, TKept::InPassword), TKept::InPassword},
      // Taken with the old password, the entry would keep one the user did not choose.
      {"password outside Windows-1251", 0, "newname", QStringLiteral("p\u0101ss"), unchanged,
       ToFix(text::kPasswordBadCharacter, TKept::InPassword), TKept::InPassword},
  };

  for (const TCommitCase& c : cases) {
    SCOPED_TRACE(c.Label);
    Fill(unchanged);
    TBoxCatcher catcher;
    DoubleClickRow(c.Row);
    QPointer<TEditorRow> editor = grid_->Editor();
    ASSERT_FALSE(editor.isNull());
    ASSERT_EQ(editor->Row(), c.Row);
    if (c.Name) Type(editor->NameBox(), *c.Name);
    if (c.Password) Type(editor->PassBox(), *c.Password);
    const QString typed_name = editor->EName();
    const QString typed_password = editor->EPass();
    EXPECT_EQ(typed_name, c.Name.value_or(typed_name));  // the boxes take all that is typed
    EXPECT_EQ(typed_password, c.Password.value_or(typed_password));
    QTest::keyClick(editor->NameBox(), Qt::Key_Return);
    Settle();

    EXPECT_EQ(Pairs(*grid_), c.Expected);
    if (!c.Box.empty()) {
      ASSERT_EQ(catcher.Boxes().size(), 1u);
      EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(c.Box));
      EXPECT_EQ(catcher.Boxes()[0].Title, FromCp1251(text::kInfoTitle));
      EXPECT_EQ(catcher.Boxes()[0].Icon, QMessageBox::Information);
    } else {
      EXPECT_TRUE(catcher.Boxes().empty());
    }
    if (c.Kept == TKept::No) {
      EXPECT_EQ(grid_->Editor(), nullptr);
      continue;
    }
    // Still open with all that was typed, the focus in the box at fault.
    ASSERT_FALSE(editor.isNull()) << "the editor closed";
    ASSERT_EQ(grid_->Editor(), editor.data());
    EXPECT_EQ(editor->EName(), typed_name);
    EXPECT_EQ(editor->EPass(), typed_password);
    EXPECT_EQ(host_.focusWidget(), c.Kept == TKept::InName ? editor->NameBox() : editor->PassBox());
    EXPECT_EQ(grid_->CurrentRow(), c.Row);
    QTest::keyClick(host_.focusWidget(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(grid_->Editor(), nullptr);
    EXPECT_EQ(Pairs(*grid_), unchanged);
  }
}

TEST_F(GridTest, NewPlaceholderEntry) {
  TBoxCatcher catcher;
  // Accepted: name and password set.
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(2, true);
  ASSERT_NE(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->Editor()->EName(), FromCp1251(text::DomainPlaceholder));
  EXPECT_TRUE(grid_->Editor()->NameBox()->hasSelectedText());  // typing replaces it
  QTest::keyClicks(grid_->Editor()->NameBox(), "myhome2");
  QTest::keyClicks(grid_->Editor()->PassBox(), "abc");
  QTest::keyClick(grid_->Editor()->PassBox(), Qt::Key_Enter);
  Settle();
  ASSERT_EQ(grid_->EntryCount(), 3);
  EXPECT_EQ(grid_->RowEntry(2).Name, "myhome2");
  EXPECT_EQ(grid_->RowEntry(2).Password, "abc");

  // Without a password: one is asked for, and the editor keeps the name for it.
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(3, true);
  QPointer<TEditorRow> editor = grid_->Editor();
  QTest::keyClicks(editor->NameBox(), "myhome3");
  QTest::keyClick(editor->NameBox(), Qt::Key_Return);
  Settle();
  ASSERT_FALSE(editor.isNull()) << "the editor closed";
  ASSERT_EQ(grid_->Editor(), editor.data());
  EXPECT_EQ(editor->EName(), "myhome3");
  EXPECT_EQ(host_.focusWidget(), editor->PassBox());
  EXPECT_EQ(grid_->RowEntry(3).Name, text::DomainPlaceholder);
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text,
            FromCp1251(text::kPasswordRefusedMissing + "\n" + text::kPasswordRefusedFixOrEscape));
  QTest::keyClicks(editor->PassBox(), "pw3");
  QTest::keyClick(editor->PassBox(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(3).Name, "myhome3");
  EXPECT_EQ(grid_->RowEntry(3).Password, "pw3");
  catcher.Clear();

  // Refused (the placeholder is no name): the new entry goes again, and a name is asked for.
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(4, true);
  QTest::keyClick(grid_->Editor()->NameBox(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(grid_->EntryCount(), 4);
  EXPECT_EQ(grid_->CurrentRow(), 3);
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kNameRefusedEmpty));

  // Refused as the only entry: it stays, a placeholder.
  catcher.Clear();
  Fill({});
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(0, true);
  QTest::keyClick(grid_->Editor()->NameBox(), Qt::Key_Return);
  Settle();
  ASSERT_EQ(grid_->EntryCount(), 1);
  EXPECT_EQ(grid_->RowEntry(0).Name, text::DomainPlaceholder);
  EXPECT_EQ(catcher.Boxes().size(), 1u);
}

TEST_F(GridTest, BlankRowOfAnEmptyGrid) {
  TBoxCatcher catcher;
  Fill({});
  EXPECT_EQ(grid_->RowCount(), 1);
  EXPECT_EQ(grid_->EntryCount(), 0);
  EXPECT_EQ(grid_->RowEntry(0).Name, "");

  // A refused name changes nothing.
  DoubleClickRow(0);
  ASSERT_NE(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->Editor()->EName(), "");
  QTest::keyClick(grid_->Editor()->NameBox(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(grid_->EntryCount(), 0);
  EXPECT_EQ(grid_->RowCount(), 1);
  EXPECT_EQ(catcher.Boxes().size(), 1u);

  // An accepted one adds the first entry.
  DoubleClickRow(0);
  QTest::keyClicks(grid_->Editor()->NameBox(), "first");
  QTest::keyClicks(grid_->Editor()->PassBox(), "pw");
  QTest::keyClick(grid_->Editor()->PassBox(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(Pairs(*grid_), (std::vector<std::pair<std::string, std::string>>{{"first", "pw"}}));
  EXPECT_EQ(grid_->RowCount(), 1);
}

// An entry that has no password of its own yet is not taken without one: the one just added,
// the blank row of an empty grid, and the placeholder entry of the first run.
TEST_F(GridTest, EntryWithoutAPasswordOfItsOwnAsksForOne) {
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  struct TCase {
    const char* Label;
    TPairs Before;
    bool Added;  // opened as "Добавить" opens it, else by a double-click
    int Row;
  };
  const TPairs placeholder = {{text::DomainPlaceholder, text::PasswordPlaceholder}};
  const std::vector<TCase> cases = {
      {"new entry", {{"myhome", "secret1"}}, true, 1},
      {"blank row", {}, false, 0},
      {"placeholder entry of the first run", placeholder, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    Fill(c.Before);
    if (c.Added) {
      grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
      grid_->OpenEditor(c.Row, true);
    } else {
      DoubleClickRow(c.Row);
    }
    TBoxCatcher catcher;
    QPointer<TEditorRow> editor = grid_->Editor();
    ASSERT_FALSE(editor.isNull());
    const TPairs before = Pairs(*grid_);
    Type(editor->NameBox(), "first");
    QTest::keyClick(editor->NameBox(), Qt::Key_Return);
    Settle();
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].Text,
              FromCp1251(ToFix(text::kPasswordRefusedMissing, TKept::InPassword)));
    ASSERT_FALSE(editor.isNull()) << "the editor closed";
    ASSERT_EQ(grid_->Editor(), editor.data());
    EXPECT_EQ(editor->EName(), "first");
    EXPECT_EQ(host_.focusWidget(), editor->PassBox());
    EXPECT_EQ(Pairs(*grid_), before);

    QTest::keyClicks(editor->PassBox(), "pw");
    QTest::keyClick(editor->PassBox(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(grid_->Editor(), nullptr);
    EXPECT_EQ(grid_->RowEntry(c.Row).Name, "first");
    EXPECT_EQ(grid_->RowEntry(c.Row).Password, "pw");
    EXPECT_EQ(catcher.Boxes().size(), 1u);
  }
}

// Too long a name or password, or a new entry without a password, is told however the commit
// comes, and the editor stays open with what was typed, the focus in the box at fault.
TEST_F(GridTest, RefusalsThatKeepTheEditorOnEveryPath) {
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  const TPairs unchanged = {{"myhome", "secret1"}, {"other", "xsecretx"}};
  struct TFault {
    const char* Label;
    bool Added;  // on a new entry, else on "myhome"
    QString Name;
    QString Password;
    std::string Box;
    TKept Kept;
  };
  const std::vector<TFault> faults = {
      {"27-character name", false, QStringLiteral("abcdefghijklmnopqrstuvwxyz0"), "pw",
       ToFix(text::kNameRefusedTooLong, TKept::InName), TKept::InName},
      {"26-character password", false, "renamed", QStringLiteral("0123456789abcdefghijklmnop"),
       ToFix(text::kPasswordRefusedTooLong, TKept::InPassword), TKept::InPassword},
      {"new entry without a password", true, "newname", "",
       ToFix(text::kPasswordRefusedMissing, TKept::InPassword), TKept::InPassword},
  };
  struct TPath {
    const char* Label;
    std::function<void(TEditorRow*)> Commit;
  };
  const std::vector<TPath> paths = {
      {"Enter in the name box",
       [](TEditorRow* e) { QTest::keyClick(e->NameBox(), Qt::Key_Return); }},
      {"Enter in the password box",
       [](TEditorRow* e) { QTest::keyClick(e->PassBox(), Qt::Key_Enter, Qt::KeypadModifier); }},
      {"Tab out of the password box",
       [](TEditorRow* e) {
         e->PassBox()->setFocus();
         QTest::keyClick(e->PassBox(), Qt::Key_Tab);
       }},
      {"a click on another control",
       [this](TEditorRow*) { QTest::mouseClick(other_, Qt::LeftButton); }},
      {"a click on another row",
       [this](TEditorRow* e) {
         QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, RowCentre(e->Row() == 1 ? 0 : 1));
       }},
      {"the current row moved",
       [this](TEditorRow* e) { grid_->SetCurrentRow(e->Row() == 1 ? 0 : 1); }},
  };
  for (const TFault& f : faults) {
    for (const TPath& p : paths) {
      SCOPED_TRACE(testing::Message() << f.Label << ", " << p.Label);
      Fill(unchanged);
      if (f.Added) {
        grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
        grid_->OpenEditor(2, true);
      } else {
        DoubleClickRow(0);
      }
      QPointer<TEditorRow> editor = grid_->Editor();
      ASSERT_FALSE(editor.isNull());
      const int row = editor->Row();
      const TPairs before = Pairs(*grid_);
      Type(editor->NameBox(), f.Name);
      if (!f.Password.isEmpty()) Type(editor->PassBox(), f.Password);
      editor->NameBox()->setFocus();
      TBoxCatcher catcher;
      p.Commit(editor);
      Settle();

      ASSERT_EQ(catcher.Boxes().size(), 1u);
      EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(f.Box));
      ASSERT_FALSE(editor.isNull()) << "the editor closed";
      ASSERT_EQ(grid_->Editor(), editor.data());
      EXPECT_EQ(editor->EName(), f.Name);
      EXPECT_EQ(editor->EPass(), f.Password);
      EXPECT_EQ(host_.focusWidget(),
                f.Kept == TKept::InName ? editor->NameBox() : editor->PassBox());
      EXPECT_EQ(grid_->CurrentRow(), row);
      EXPECT_EQ(Pairs(*grid_), before);
      QTest::keyClick(host_.focusWidget(), Qt::Key_Escape);
      Settle();
      EXPECT_EQ(grid_->Editor(), nullptr);
      EXPECT_EQ(Pairs(*grid_), unchanged);
      EXPECT_EQ(catcher.Boxes().size(), 1u);
    }
  }
}

// A domain's name does not depend on letter case, in Latin and Cyrillic letters alike.
TEST_F(GridTest, NamesDifferingOnlyInLetterCaseAreTheSame) {
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  const TPairs entries = {{W("Дача"), "p1"}, {W("ёлка"), "p2"}, {"Home", "p3"}};
  struct TCase {
    QString Name;
    bool Taken;
  };
  const std::vector<TCase> cases = {
      {QStringLiteral("дАЧА"), true},   {QStringLiteral("ДАЧА"), true},
      {QStringLiteral("ЁЛКА"), true},   {QStringLiteral("Ёлка"), true},
      {QStringLiteral("елка"), false},  // е is another letter than ё
      {QStringLiteral("HOME"), true},   {QStringLiteral("hOmE"), true},
      {QStringLiteral("Дача1"), false}, {QStringLiteral("homes"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    Fill(entries);
    TBoxCatcher catcher;
    grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
    grid_->OpenEditor(3, true);
    test::TypeText(grid_->Editor()->NameBox(), c.Name);
    test::TypeText(grid_->Editor()->PassBox(), "pw");
    QTest::keyClick(grid_->Editor()->PassBox(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(grid_->Editor(), nullptr);
    if (c.Taken) {
      EXPECT_EQ(Pairs(*grid_), entries);
      ASSERT_EQ(catcher.Boxes().size(), 1u);
      EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kNameRefusedTaken));
    } else {
      ASSERT_EQ(grid_->EntryCount(), 4);
      EXPECT_EQ(grid_->RowEntry(3).Name, *ToCp1251(c.Name));
      EXPECT_TRUE(catcher.Boxes().empty());
    }
  }
}

// Shift+Tab goes back from the password box to the name box and no further, and no key reaches
// the grid's search by first letter while the editor is open: nothing commits half typed.
TEST_F(GridTest, ShiftTabStaysInTheEditorAndTheSearchTakesNoKey) {
  TBoxCatcher catcher;
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(2, true);
  QPointer<TEditorRow> editor = grid_->Editor();
  ASSERT_FALSE(editor.isNull());
  test::TypeText(editor->NameBox(), "zzhost");
  QTest::keyClick(editor->NameBox(), Qt::Key_Backtab, Qt::ShiftModifier);
  Settle();
  ASSERT_FALSE(editor.isNull()) << "the editor closed";
  ASSERT_EQ(grid_->Editor(), editor.data());
  ASSERT_EQ(QApplication::focusWidget(), editor->NameBox());
  test::TypeText(QApplication::focusWidget(), "ab");
  Settle();
  ASSERT_FALSE(editor.isNull()) << "the editor closed";
  ASSERT_EQ(grid_->Editor(), editor.data());
  EXPECT_EQ(editor->EName(), "zzhostab");
  EXPECT_EQ(grid_->CurrentRow(), 2);
  EXPECT_EQ(grid_->RowEntry(2).Name, text::DomainPlaceholder);

  QTest::keyClick(editor->NameBox(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), editor->PassBox());
  test::TypeText(editor->PassBox(), "pw");
  QTest::keyClick(editor->PassBox(), Qt::Key_Backtab, Qt::ShiftModifier);
  Settle();
  ASSERT_FALSE(editor.isNull()) << "the editor closed";
  ASSERT_EQ(grid_->Editor(), editor.data());
  EXPECT_EQ(QApplication::focusWidget(), editor->NameBox());
  EXPECT_EQ(editor->EPass(), "pw");

  // Letters that reach the grid itself search nothing; the grid hands its focus to the editor.
  QTest::keyClicks(grid_, "om");
  grid_->keyboardSearch(QStringLiteral("m"));
  Settle();
  ASSERT_FALSE(editor.isNull()) << "the editor closed";
  ASSERT_EQ(grid_->Editor(), editor.data());
  EXPECT_EQ(grid_->CurrentRow(), 2);
  grid_->setFocus(Qt::BacktabFocusReason);
  EXPECT_TRUE(editor->isAncestorOf(QApplication::focusWidget()));

  QTest::keyClick(editor->NameBox(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(2).Name, "zzhostab");
  EXPECT_EQ(grid_->RowEntry(2).Password, "pw");
  EXPECT_TRUE(catcher.Boxes().empty());

  // Without an editor the search works as in any list.
  grid_->setFocus();
  QTest::keyClicks(grid_, "o");
  EXPECT_EQ(grid_->CurrentRow(), 1);
}

TEST_F(GridTest, DoubleClickOutsideTheCellsOpensNothing) {
  QHeaderView* header = grid_->horizontalHeader();
  test::DoubleClick(header->viewport(), QPoint(40, header->height() / 2));
  EXPECT_EQ(grid_->Editor(), nullptr);
  const int below_last = grid_->rowViewportPosition(1) + grid_->rowHeight(1) + 10;
  ASSERT_LT(below_last, grid_->viewport()->height());
  test::DoubleClick(grid_->viewport(), QPoint(40, below_last));
  EXPECT_EQ(grid_->Editor(), nullptr);
  DoubleClickRow(1);
  EXPECT_NE(grid_->Editor(), nullptr);
}

// The current row stays selected, whatever the click: below the last row, or with Ctrl on it.
TEST_F(GridTest, CurrentRowStaysSelected) {
  const auto selectedRows = [this] { return grid_->selectionModel()->selectedRows(); };
  grid_->SetCurrentRow(1);
  const int below_last = grid_->rowViewportPosition(1) + grid_->rowHeight(1) + 10;
  ASSERT_LT(below_last, grid_->viewport()->height());
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, QPoint(40, below_last));
  ASSERT_EQ(selectedRows().size(), 1);
  EXPECT_EQ(selectedRows()[0].row(), 1);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(1));
  ASSERT_EQ(selectedRows().size(), 1);
  EXPECT_EQ(selectedRows()[0].row(), 1);
  EXPECT_EQ(grid_->CurrentRow(), 1);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, RowCentre(0));
  ASSERT_EQ(selectedRows().size(), 1);
  EXPECT_EQ(selectedRows()[0].row(), 0);
}

TEST_F(GridTest, EditorCoversItsRow) {
  DoubleClickRow(1);
  TEditorRow* editor = grid_->Editor();
  ASSERT_NE(editor, nullptr);
  const int h = grid_->rowHeight(1);
  EXPECT_EQ(editor->geometry(), QRect(0, grid_->rowViewportPosition(1), 374 - 5, h));
  EXPECT_EQ(editor->parentWidget(), grid_->viewport());
  EXPECT_EQ(grid_->CurrentRow(), 1);

  QLineEdit* name = editor->NameBox();
  EXPECT_EQ(name->objectName(), "xEName");
  EXPECT_EQ(name->geometry(), QRect(2, 2, 178 - 2, h - 4));
  EXPECT_FALSE(name->hasFrame());
  EXPECT_EQ(name->text(), "other");
  EXPECT_GT(name->maxLength(), 16);  // too long a name is told, never cut
  EXPECT_TRUE(name->hasFocus());

  QLineEdit* pass = editor->PassBox();
  EXPECT_EQ(pass->objectName(), "xEPass");
  EXPECT_EQ(pass->geometry(), QRect(178 + 1, 2, 190 - 3, h - 4));
  EXPECT_FALSE(pass->hasFrame());
  EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(pass->text(), "");  // the password is never shown
  EXPECT_GT(pass->maxLength(), 16);

  // The editor's own colour shows as a thin frame around the boxes.
  const QImage face = editor->grab().toImage();
  const QColor selection = grid_->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_EQ(QColor(face.pixel(0, 0)), selection);
  EXPECT_EQ(QColor(face.pixel(178, h / 2)), selection);  // between the boxes
  EXPECT_NE(QColor(face.pixel(10, h / 2)), selection);   // inside the name box

  // Tab moves to the password box without committing.
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_TRUE(pass->hasFocus());
  EXPECT_EQ(grid_->Editor(), editor);
}

TEST_F(GridTest, EditorGoesOnlyAfterItsOwnEvent) {
  DoubleClickRow(0);
  QPointer<TEditorRow> editor = grid_->Editor();
  QTest::keyClick(editor->NameBox(), Qt::Key_Return);
  EXPECT_EQ(grid_->Editor(), nullptr);
  ASSERT_FALSE(editor.isNull());  // still alive: its key event has only just ended
  EXPECT_FALSE(editor->isVisible());
  Settle();
  EXPECT_TRUE(editor.isNull());
  EXPECT_TRUE(grid_->hasFocus());
}

TEST_F(GridTest, ClickOnTheGridCommitsFirst) {
  DoubleClickRow(0);
  Type(grid_->Editor()->NameBox(), "changed");
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, RowCentre(1));
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(0).Name, "changed");
  EXPECT_EQ(grid_->CurrentRow(), 1);

  // A refused name is told at once and the click is spent.
  TBoxCatcher catcher;
  DoubleClickRow(0);
  Type(grid_->Editor()->NameBox(), "other");
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, RowCentre(1));
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(0).Name, "changed");
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kNameRefusedTaken));
}

TEST_F(GridTest, FocusLeavingTheGridCommits) {
  DoubleClickRow(0);
  Type(grid_->Editor()->NameBox(), "byclick");
  QTest::mouseClick(other_, Qt::LeftButton);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(0).Name, "byclick");

  DoubleClickRow(1);
  Type(grid_->Editor()->NameBox(), "bytab");
  Type(grid_->Editor()->PassBox(), "newpw");
  QTest::keyClick(grid_->Editor()->NameBox(), Qt::Key_Tab);
  ASSERT_TRUE(grid_->Editor()->PassBox()->hasFocus());
  QTest::keyClick(grid_->Editor()->PassBox(), Qt::Key_Tab);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(1).Name, "bytab");
  EXPECT_EQ(grid_->RowEntry(1).Password, "newpw");
  EXPECT_TRUE(other_->hasFocus());

  // Refused on the way out: told once the focus change is over.
  TBoxCatcher catcher;
  DoubleClickRow(1);
  Type(grid_->Editor()->NameBox(), "byclick");
  other_->setFocus();
  EXPECT_TRUE(catcher.Boxes().empty());
  Settle();
  EXPECT_EQ(grid_->RowEntry(1).Name, "bytab");
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kNameRefusedTaken));
}

TEST_F(GridTest, MovingTheCurrentRowCommits) {
  TBoxCatcher catcher;
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(2, true);
  grid_->SetCurrentRow(0);  // refused: the new entry goes
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->EntryCount(), 2);
  EXPECT_EQ(catcher.Boxes().size(), 1u);

  DoubleClickRow(1);
  test::TypeText(grid_->Editor()->NameBox(), "moved");
  grid_->SetCurrentRow(0);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(1).Name, "moved");
  EXPECT_EQ(grid_->CurrentRow(), 0);
}

// Keys that a line edit leaves unused, or uses itself, never reach the grid: the editor stays
// open and what is typed next lands in the box.
TEST_F(GridTest, EditorKeepsEveryKeyButEnterAndEscape) {
  struct TKey {
    const char* Label;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  };
  const std::vector<TKey> keys = {
      {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier},
      {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier},
      {"Alt alone", Qt::Key_Alt, Qt::AltModifier},
      {"AltGr alone", Qt::Key_AltGr, Qt::GroupSwitchModifier},
      {"Meta alone", Qt::Key_Meta, Qt::MetaModifier},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
      {"Up", Qt::Key_Up, Qt::NoModifier},
      {"Down", Qt::Key_Down, Qt::NoModifier},
      {"Page Up", Qt::Key_PageUp, Qt::NoModifier},
      {"Page Down", Qt::Key_PageDown, Qt::NoModifier},
      {"Home", Qt::Key_Home, Qt::NoModifier},
      {"End", Qt::Key_End, Qt::NoModifier},
      {"F2", Qt::Key_F2, Qt::NoModifier},
      {"F5", Qt::Key_F5, Qt::NoModifier},
      {"Insert", Qt::Key_Insert, Qt::NoModifier},
      {"Delete", Qt::Key_Delete, Qt::NoModifier},
  };
  for (const TKey& k : keys) {
    SCOPED_TRACE(k.Label);
    Fill({{"myhome", "secret1"}, {"other", "xsecretx"}});
    TBoxCatcher catcher;
    DoubleClickRow(1);
    TEditorRow* editor = grid_->Editor();
    ASSERT_NE(editor, nullptr);
    for (QLineEdit* box : {editor->NameBox(), editor->PassBox()}) {
      box->setFocus();
      // Sent as a keyboard delivers them (QTest knows no text for some of these keys).
      QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers);
      QApplication::sendEvent(box, &press);
      QKeyEvent release(QEvent::KeyRelease, k.Key, k.Modifiers);
      QApplication::sendEvent(box, &release);
      Settle();
      ASSERT_EQ(grid_->Editor(), editor);
      EXPECT_EQ(grid_->CurrentRow(), 1);
    }
    // A capital with its Shift, as a keyboard types it.
    editor->NameBox()->setFocus();
    editor->NameBox()->selectAll();
    QTest::keyPress(editor->NameBox(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(editor->NameBox(), 'M', Qt::ShiftModifier);
    QTest::keyRelease(editor->NameBox(), Qt::Key_Shift, Qt::NoModifier);
    QTest::keyClicks(editor->NameBox(), "yHost");
    editor->PassBox()->setFocus();
    editor->PassBox()->clear();
    QTest::keyClicks(editor->PassBox(), "sec");
    QTest::keyPress(editor->PassBox(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(editor->PassBox(), 'R', Qt::ShiftModifier);
    QTest::keyRelease(editor->PassBox(), Qt::Key_Shift, Qt::NoModifier);
    QTest::keyClicks(editor->PassBox(), "et");
    ASSERT_EQ(grid_->Editor(), editor);
    QTest::keyClick(editor->PassBox(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(grid_->Editor(), nullptr);
    EXPECT_EQ(grid_->RowEntry(1).Name, "MyHost");
    EXPECT_EQ(grid_->RowEntry(1).Password, "secRet");
    EXPECT_TRUE(catcher.Boxes().empty());
  }
}

TEST_F(GridTest, EscapeGivesUpTheEdit) {
  TBoxCatcher catcher;
  // An existing entry stays as it was.
  DoubleClickRow(0);
  Type(grid_->Editor()->NameBox(), "changed");
  Type(grid_->Editor()->PassBox(), "newpw");
  QTest::keyClick(grid_->Editor()->PassBox(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(Pairs(*grid_), (std::vector<std::pair<std::string, std::string>>{
                               {"myhome", "secret1"}, {"other", "xsecretx"}}));
  EXPECT_TRUE(grid_->hasFocus());

  // A new entry goes again, typed into or not; so does the only entry of a grid that was empty.
  for (const char* typed : {"", "newone"}) {
    grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
    grid_->OpenEditor(2, true);
    test::TypeText(grid_->Editor()->NameBox(), typed);
    QTest::keyClick(grid_->Editor()->NameBox(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(grid_->EntryCount(), 2);
    EXPECT_EQ(grid_->CurrentRow(), 1);
  }
  Fill({});
  grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid_->OpenEditor(0, true);
  QTest::keyClick(grid_->Editor()->NameBox(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(grid_->EntryCount(), 0);
  EXPECT_EQ(grid_->RowCount(), 1);

  // Reaching the grid itself beside the open editor, Escape still gives up the edit.
  Fill({{"myhome", "secret1"}, {"other", "xsecretx"}});
  DoubleClickRow(1);
  Type(grid_->Editor()->NameBox(), "changed");
  QTest::keyClick(grid_, Qt::Key_Shift);
  ASSERT_NE(grid_->Editor(), nullptr);
  QTest::keyClick(grid_, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);
  EXPECT_EQ(grid_->RowEntry(1).Name, "other");
  EXPECT_TRUE(catcher.Boxes().empty());
}

// A box that came up between a press and its release would leave the pressed control stuck down.
TEST_F(GridTest, RefusalOnTheWayOutIsToldAfterTheMouseRelease) {
  TBoxCatcher catcher;
  DoubleClickRow(1);
  Type(grid_->Editor()->NameBox(), "myhome");  // taken
  QTest::mousePress(other_, Qt::LeftButton);
  Settle();
  EXPECT_EQ(grid_->Editor(), nullptr);  // committed when the focus left
  EXPECT_TRUE(catcher.Boxes().empty());
  QTest::mouseRelease(other_, Qt::LeftButton);
  Settle();
  ASSERT_EQ(catcher.Boxes().size(), 1u);
  EXPECT_EQ(catcher.Boxes()[0].Text, FromCp1251(text::kNameRefusedTaken));
  EXPECT_FALSE(other_->isDown());
}

// However many entries: no sideways scrolling, the top row whole, and an open editor within the
// visible cells over its row.
TEST_F(GridTest, ManyEntriesFitBesideTheScrollBar) {
  struct TCase {
    int Entries;
    bool Added;  // the last entry comes from "Добавить", with the editor on it
    bool ScrollBar;
  };
  const std::vector<TCase> cases = {
      {3, false, false}, {7, false, true}, {7, true, true}, {30, false, true}, {30, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Entries << " entries" << (c.Added ? ", added" : ""));
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < c.Entries - (c.Added ? 1 : 0); ++i)
      entries.emplace_back("domain" + std::to_string(i + 1), "pw");
    Fill(entries);
    const int last = c.Entries - 1;
    QWidget* viewport = grid_->viewport();
    const auto topRowWhole = [&] {
      EXPECT_EQ(grid_->rowViewportPosition(grid_->rowAt(0)), 0);
      EXPECT_LE(grid_->rowViewportPosition(last) + grid_->rowHeight(last), viewport->height());
    };
    // Over its row and within the visible cells across; `whole`: all of it in sight.
    const auto editorOverItsRow = [&](bool whole) {
      TEditorRow* editor = grid_->Editor();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->Row(), last);
      EXPECT_EQ(editor->y(), grid_->rowViewportPosition(last));
      EXPECT_EQ(editor->height(), grid_->rowHeight(last));
      EXPECT_GE(editor->x(), 0);
      EXPECT_LE(editor->geometry().right(), viewport->width() - 1);
      EXPECT_EQ(editor->PassBox()->width(), grid_->columnWidth(1) - 3);
      EXPECT_LE(editor->mapTo(viewport, editor->PassBox()->geometry().bottomRight()).x(),
                viewport->width() - 1);
      if (whole) {
        EXPECT_TRUE(viewport->rect().contains(editor->geometry()));
      }
    };

    if (c.Added) {
      grid_->SetCurrentRow(0);
      grid_->AddEntry(text::DomainPlaceholder, text::PasswordPlaceholder);
      grid_->OpenEditor(last, true);
    } else {
      grid_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->maximum());
    }
    Settle();
    EXPECT_EQ(grid_->verticalScrollBar()->isVisible(), c.ScrollBar);
    EXPECT_FALSE(grid_->horizontalScrollBar()->isVisible());
    EXPECT_EQ(grid_->columnWidth(0), 178);
    EXPECT_EQ(grid_->columnWidth(1), c.ScrollBar ? viewport->width() - 178 : 190);
    EXPECT_EQ(grid_->PasswordWidth(), 190);
    topRowWhole();

    // The editor opened on the last row from the top of the list.
    if (!c.Added) {
      grid_->verticalScrollBar()->setValue(0);
      grid_->OpenEditor(last);
      Settle();
      topRowWhole();
    }
    editorOverItsRow(true);
    if (c.ScrollBar) {  // scrolled a row back, the editor moves with its row
      grid_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->value() - 1);
      Settle();
      editorOverItsRow(false);
    }
    grid_->DiscardEditor();
  }

  // Back to a few entries, the password column has its width again.
  Fill({{"myhome", "secret1"}});
  EXPECT_FALSE(grid_->verticalScrollBar()->isVisible());
  EXPECT_EQ(grid_->columnWidth(1), 190);
}

// A click on the scroll bar (an arrow, the groove) leaves the typing in the editor: were the
// focus to go to the grid, its search by the first letter would move the current row, which
// commits the editor half typed.
TEST_F(GridTest, ScrollBarClicksLeaveTheFocusInTheEditor) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 1; i <= 30; ++i) entries.emplace_back("domain" + std::to_string(i), "pw");
  Fill(entries);
  DoubleClickRow(0);
  QPointer<TEditorRow> editor = grid_->Editor();
  ASSERT_FALSE(editor.isNull());
  ASSERT_EQ(QApplication::focusWidget(), editor->NameBox());
  test::TypeText(editor->NameBox(), "host");

  QScrollBar* bar = grid_->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const int middle = bar->width() / 2;
  const QPoint clicks[] = {{middle, bar->height() - 4}, {middle, bar->height() / 2}, {middle, 4}};
  for (const QPoint& at : clicks) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), editor->NameBox());
    test::TypeText(QApplication::focusWidget(), "d");
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  test::TypeText(QApplication::focusWidget(), "secret");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Settle();
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(grid_->RowEntry(0).Name, "hostddd");
  EXPECT_EQ(grid_->RowEntry(0).Password, "secret");
  EXPECT_EQ(grid_->RowEntry(1).Name, "domain2");

  // Without an editor, a click gives the grid the focus again, as any list.
  QTest::mouseClick(bar, Qt::LeftButton, {}, clicks[0]);
  Settle();
  EXPECT_EQ(QApplication::focusWidget(), grid_);
}

TEST_F(GridTest, GridKeysNeitherInsertNorDelete) {
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Delete);
  QTest::keyClick(grid_, Qt::Key_Insert);
  EXPECT_EQ(grid_->EntryCount(), 2);
  EXPECT_EQ(grid_->Editor(), nullptr);
}

TEST_F(GridTest, OwnTextOfTheCells) {
  Fill({{text::DomainPlaceholder, text::PasswordPlaceholder}, {"myhome", "pw"}});
  QStyleOptionViewItem option;
  option.initFrom(grid_);
  option.font = grid_->font();
  option.rect = QRect(0, 0, 178, 17);
  const QFontMetrics italic_metrics([&] {
    QFont f = grid_->font();
    f.setItalic(true);
    return f;
  }());
  const int top = (17 - italic_metrics.height()) / 2;

  const auto password_selected = [&](bool selected, int row) {
    QStyleOptionViewItem o = option;
    o.state.setFlag(QStyle::State_Selected, selected);
    return OwnCellText(o, grid_->model()->index(row, 1));
  };
  for (int row : {0, 1}) {
    const auto on = password_selected(true, row);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->Text, FromCp1251(text::kEncryptedPassword));
    EXPECT_TRUE(on->Font.italic());
    EXPECT_EQ(on->Color, QColor(Qt::white));
    EXPECT_EQ(on->TopLeft, QPoint(3, top));
    const auto off = password_selected(false, row);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->Color, QColor(128, 128, 128));
  }

  const auto placeholder = OwnCellText(option, grid_->model()->index(0, 0));
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->Text, FromCp1251(text::DomainPlaceholder));
  EXPECT_TRUE(placeholder->Font.italic());
  EXPECT_EQ(placeholder->TopLeft, QPoint(2, top));
  EXPECT_FALSE(OwnCellText(option, grid_->model()->index(1, 0)));  // an ordinary name
}

TEST_F(GridTest, PasswordColumnIsWhiteOnTheSelectedRowAndGrayElsewhere) {
  grid_->SetCurrentRow(0);
  Settle();
  const QImage image = grid_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Pixels of the password cell of `row`, its grid line excluded.
  const auto pixels = [&](int row) {
    const QRect cell = grid_->visualRect(grid_->model()->index(row, 1));
    std::vector<QColor> colours;
    for (int y = cell.top(); y < cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) colours.emplace_back(image.pixel(x, y));
    }
    return colours;
  };
  // The selected row: white text on the selection colour, nothing gray.
  int white = 0;
  for (const QColor& c : pixels(0)) {
    if (c == QColor(Qt::white)) ++white;
    EXPECT_NE(c, QColor(128, 128, 128));
  }
  EXPECT_GT(white, 0);
  // Another row: gray text on white; its darkest pixel is the text colour itself.
  int darkest = 255;
  for (const QColor& c : pixels(1)) {
    EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << c.name().toStdString();
    darkest = std::min(darkest, c.red());
  }
  EXPECT_EQ(darkest, 128);
  const QColor selection = grid_->palette().color(QPalette::Highlight);
  const QRect selected_cell = grid_->visualRect(grid_->model()->index(0, 1));
  EXPECT_EQ(QColor(image.pixel(selected_cell.right() - 2, selected_cell.top() + 2)), selection);
}

}  // namespace
}  // namespace pelmiro
