// The settings dialog of the real program, driven by real keyboard and mouse input on a desktop of
// its own and judged by the settings file it leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "MemoryAutostart.h"
#include "ProgramFolder.h"
#include "ScratchDir.h"
#include "XSession.h"
#include "common/IpText.h"
#include "common/Texts.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using test::TChildProcess;
using test::TProgramFolder;
using test::TXSession;
using TPairs = std::vector<std::pair<std::string, std::string>>;

const std::string MainTitle = "Qinsor Pelmiro";
const std::string SettingsTitle = "Настройки";
const std::string InfoTitle = "Информация";

// Points of the controls in their window's client area, as the forms lay them out.
struct TPoint {
  int X;
  int Y;
};
constexpr TPoint SettingsButton{148, 380};  // main window
constexpr TPoint NotifyOnChangeBox{27, 52};
constexpr TPoint ModemRouterBox{27, 97};
constexpr TPoint AddButton{64, 298};
constexpr TPoint DeleteButton{161, 298};
constexpr TPoint CancelButton{44, 339};
constexpr TPoint OkButton{367, 339};
// The arrow at the top of the grid's vertical scroll bar.
constexpr TPoint ScrollUpArrow{385, 154};
// The middle of a data row's name cell: the grid's top, its frame, the title row, 18 per row.
constexpr TPoint NameCell(int row) { return {60, 147 + 1 + 19 + 18 * row + 9}; }

struct TStored {
  TPairs Entries;
  bool NotifyOnChange = false;
  bool ModemRouter = false;
};

// One desktop for all the runs; each run has a program folder of its own.
class SettingsDialogInput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (TXSession::Missing().empty()) session_ = std::make_unique<TXSession>();
  }
  static void TearDownTestSuite() { session_.reset(); }

  void SetUp() override {
    if (!session_) GTEST_SKIP() << TXSession::Missing();
  }

  // pelmi.ini with these entries, written by the settings store itself; no notices, no router.
  void Store(const TPairs& entries) {
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(program_.Path(), program_.Exe(), autostart);
    for (const auto& [name, password] : entries) {
      settings.Domains.push_back(name);
      settings.Passwords.push_back(password);
    }
    settings.ShowNotifiesInTray = false;
    settings.NotifyOnChange = false;
    settings.PrevIpAddr = kNoAddress;
    settings.Save();
  }

  TStored Stored() const {
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(program_.Path(), program_.Exe(), autostart);
    settings.ReadIni();
    TStored stored;
    for (std::size_t i = 0; i < settings.Domains.size(); ++i)
      stored.Entries.emplace_back(settings.Domains[i], settings.Passwords[i]);
    stored.NotifyOnChange = settings.NotifyOnChange;
    stored.ModemRouter = settings.ModemRouter;
    return stored;
  }

  std::string IniBytes() const { return test::ReadFileBytes(program_.File("pelmi.ini")); }

  // Starts the program and opens its settings dialog; false when a window did not come.
  bool StartAndOpenSettings() {
    TChildProcess::TEnv env = program_.Env(true);
    for (const auto& entry : session_->Env()) env.push_back(entry);
    program_run_ = std::make_unique<TChildProcess>(std::vector<std::string>{program_.Exe()}, env);
    const std::optional<std::string> main = session_->WaitForWindow(MainTitle);
    if (!main) return false;
    main_ = *main;
    return OpenSettings();
  }

  bool OpenSettings() {
    if (!Click(main_, SettingsButton)) return false;
    const std::optional<std::string> dialog = session_->WaitForWindow(SettingsTitle);
    if (!dialog) return false;
    dialog_ = *dialog;
    return session_->Activate(dialog_);
  }

  // The dialog has closed (after "ОК" has saved, or "Отмена").
  bool Closed() const { return session_->WaitForNoWindow(SettingsTitle); }

  bool Click(const std::string& window, TPoint at, int count = 1) const {
    return session_->Click(window, at.X, at.Y, count);
  }
  bool Click(TPoint at, int count = 1) const { return Click(dialog_, at, count); }
  bool Type(const std::string& text) const { return session_->Type(text); }
  bool Key(const std::vector<std::string>& keys) const { return session_->Key(keys); }

  // Waits for the information box, checks its text is there and closes it with Enter.
  void AnswerInfoBox() {
    const std::optional<std::string> box = session_->WaitForWindow(InfoTitle);
    ASSERT_TRUE(box.has_value()) << "no message box came";
    ASSERT_TRUE(session_->Activate(*box));
    ASSERT_TRUE(Key({"Return"}));
    ASSERT_TRUE(session_->WaitForNoWindow(InfoTitle));
    ASSERT_FALSE(session_->FindWindows(SettingsTitle).empty()) << "the dialog closed";
    ASSERT_TRUE(session_->Activate(dialog_));
  }

  static std::unique_ptr<TXSession> session_;
  TProgramFolder program_{PELMIRO_EXE};
  std::unique_ptr<TChildProcess> program_run_;
  std::string main_;
  std::string dialog_;
};

std::unique_ptr<TXSession> SettingsDialogInput::session_;

TEST_F(SettingsDialogInput, NamesAndPasswordsWithCapitalsAndSymbols) {
  Store({{"alpha", "pa"}});
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("MyHome_Box-1"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("secRet!9#Z"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("Office.NET"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("P4ss:W0rd(A)"));
  ASSERT_TRUE(Key({"KP_Enter"}));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(
      Stored().Entries,
      (TPairs{{"alpha", "pa"}, {"MyHome_Box-1", "secRet!9#Z"}, {"Office.NET", "P4ss:W0rd(A)"}}));
}

TEST_F(SettingsDialogInput, KeysOfALineEditStayInTheEditor) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  ASSERT_TRUE(StartAndOpenSettings());
  // Select all, then type over it, in both boxes.
  ASSERT_TRUE(Click(NameCell(1), 2));
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("Gamma"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("first"));
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("Final7"));
  ASSERT_TRUE(Key({"Return"}));
  // Modifiers alone, arrows, pages and a function key change nothing; typing goes on.
  ASSERT_TRUE(Click(NameCell(0), 2));
  ASSERT_TRUE(Key({"End", "shift", "ctrl", "alt", "Up", "Down", "Prior", "Next", "F5", "Left"}));
  ASSERT_TRUE(Type("X"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alphXa", "pa"}, {"Gamma", "Final7"}}));
}

TEST_F(SettingsDialogInput, EscapeDiscardsTheEditThenClosesTheDialog) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(ModemRouterBox));
  // An edit of an existing entry, a typed new entry and an untouched one: all discarded.
  ASSERT_TRUE(Click(NameCell(0), 2));
  ASSERT_TRUE(Type("zzz"));
  ASSERT_TRUE(Key({"Escape"}));
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("newone"));
  ASSERT_TRUE(Key({"Escape"}));
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Key({"Escape"}));
  // The dialog is still open: "ОК" saves the ticked box.
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  TStored stored = Stored();
  EXPECT_EQ(stored.Entries, (TPairs{{"alpha", "pa"}, {"beta", "pb"}}));
  EXPECT_TRUE(stored.ModemRouter);

  // Without an editor, Escape leaves the dialog as "Отмена" does.
  const std::string before = IniBytes();
  ASSERT_TRUE(OpenSettings());
  ASSERT_TRUE(Click(NotifyOnChangeBox));
  ASSERT_TRUE(Click(NameCell(1)));
  ASSERT_TRUE(Key({"Escape"}));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(IniBytes(), before);
}

TEST_F(SettingsDialogInput, QuickDeleteAfterAddDeletesOnlyTheNewEntry) {
  Store({{"a1", "p1"}, {"b2", "p2"}, {"c3", "p3"}});
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Click(DeleteButton));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"a1", "p1"}, {"b2", "p2"}, {"c3", "p3"}}));

  // "Удалить" still deletes the selected entry.
  ASSERT_TRUE(OpenSettings());
  ASSERT_TRUE(Click(NameCell(1)));
  ASSERT_TRUE(Click(DeleteButton));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"a1", "p1"}, {"c3", "p3"}}));
}

TEST_F(SettingsDialogInput, QuickOkAfterARefusedNameTellsAndStaysOpen) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  const std::string before = IniBytes();
  ASSERT_TRUE(StartAndOpenSettings());
  // A new entry left without a name.
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Click(OkButton));
  AnswerInfoBox();
  EXPECT_EQ(IniBytes(), before) << "saved although refused";
  ASSERT_TRUE(Key({"Escape"}));
  // A name that another entry has: told, then corrected.
  ASSERT_TRUE(Click(NameCell(1), 2));
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("alpha"));
  ASSERT_TRUE(Click(OkButton));
  AnswerInfoBox();
  EXPECT_EQ(IniBytes(), before) << "saved although refused";
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("Gamma"));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alpha", "pa"}, {"Gamma", "pb"}}));
}

TEST_F(SettingsDialogInput, QuickOkAfterARefusedPasswordTellsAndStaysOpen) {
  Store({{"alpha", "pa"}});
  const std::string before = IniBytes();
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("second"));
  ASSERT_TRUE(Key({"Tab"}));
  // Seventeen characters, one too many. (Plain ASCII: xdotool types a character outside the
  // keyboard's map by remapping a key for a moment, which a loaded machine can lose.)
  ASSERT_TRUE(Type("abcdefghijklmnopq"));
  ASSERT_TRUE(Click(OkButton));
  AnswerInfoBox();
  EXPECT_EQ(IniBytes(), before) << "saved although refused";
  // The focus is back in the password box.
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("pass2"));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alpha", "pa"}, {"second", "pass2"}}));
}

// A click on the scroll bar while typing a new entry: the typing goes on in the editor.
TEST_F(SettingsDialogInput, ScrollBarClickLeavesTheTypingInTheEditor) {
  TPairs entries;
  for (int i = 1; i <= 30; ++i) entries.emplace_back("dom" + std::to_string(i), "p");
  Store(entries);
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("home"));
  ASSERT_TRUE(Click(ScrollUpArrow));
  ASSERT_TRUE(Type("d1"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("secret"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  entries.emplace_back("homed1", "secret");
  EXPECT_EQ(Stored().Entries, entries);
}

TEST_F(SettingsDialogInput, EnterActsOnTheFocusedButtonAndCommitsInTheEditor) {
  Store({{"alpha", "pa"}});
  ASSERT_TRUE(StartAndOpenSettings());
  // From the last check box: the grid, "Добавить", "Удалить", "Отмена".
  ASSERT_TRUE(Click(ModemRouterBox));
  ASSERT_TRUE(Key({"Tab", "Tab", "Tab", "Tab", "Return"}));
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(Stored().ModemRouter);

  // ... and "ОК".
  ASSERT_TRUE(OpenSettings());
  ASSERT_TRUE(Click(ModemRouterBox));
  ASSERT_TRUE(Key({"Tab", "Tab", "Tab", "Tab", "Tab", "Return"}));
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(Stored().ModemRouter);

  // Enter in the editor commits it and nothing more: the dialog stays for the next click.
  ASSERT_TRUE(OpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("delta"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("pd"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(NotifyOnChangeBox));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  const TStored stored = Stored();
  EXPECT_EQ(stored.Entries, (TPairs{{"alpha", "pa"}, {"delta", "pd"}}));
  EXPECT_TRUE(stored.NotifyOnChange);
}

// Too long a name or password is told, whichever way the edit is committed, and the editor keeps
// what was typed for a correction: nothing is cut.
TEST_F(SettingsDialogInput, TooLongANameOrPasswordIsToldNotCut) {
  Store({{"alpha", "pa"}});
  const std::string before = IniBytes();
  ASSERT_TRUE(StartAndOpenSettings());
  // Enter: first the name, then the password.
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("abcdefghijklmnopqrstuvwxyz0"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("0123456789abcdefghijklmnop"));
  ASSERT_TRUE(Key({"Return"}));
  AnswerInfoBox();
  ASSERT_TRUE(Key({"ctrl+a"}));  // in the name box
  ASSERT_TRUE(Type("shortname"));
  ASSERT_TRUE(Key({"Return"}));
  AnswerInfoBox();
  ASSERT_TRUE(Key({"ctrl+a"}));  // in the password box
  ASSERT_TRUE(Type("pass16"));
  ASSERT_TRUE(Key({"Return"}));
  // "ОК" with a name of 17.
  ASSERT_TRUE(Click(NameCell(0), 2));
  ASSERT_TRUE(Type("seventeenletters1"));
  ASSERT_TRUE(Click(OkButton));
  AnswerInfoBox();
  EXPECT_EQ(IniBytes(), before) << "saved although refused";
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("alpha2"));
  // The focus leaving for a check box, with a password of 17.
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("0123456789abcdefg"));
  ASSERT_TRUE(Click(NotifyOnChangeBox));
  AnswerInfoBox();
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("pa2"));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  const TStored stored = Stored();
  EXPECT_EQ(stored.Entries, (TPairs{{"alpha2", "pa2"}, {"shortname", "pass16"}}));
  EXPECT_TRUE(stored.NotifyOnChange);
}

// Shift+Tab goes back inside the editor and commits nothing; no letter reaches the list's search.
TEST_F(SettingsDialogInput, ShiftTabNeverCommits) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("zzhost"));
  ASSERT_TRUE(Key({"shift+Tab"}));
  ASSERT_TRUE(Type("ab"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("pw"));
  // From the password box back to the name box.
  ASSERT_TRUE(Key({"shift+Tab", "End"}));
  ASSERT_TRUE(Type("1"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alpha", "pa"}, {"beta", "pb"}, {"zzhostab1", "pw"}}));
  EXPECT_TRUE(session_->FindWindows(InfoTitle).empty());
}

// A new entry is not taken without a password: one is asked for, on Enter and on "ОК".
TEST_F(SettingsDialogInput, NewEntryAsksForAPassword) {
  Store({{"alpha", "pa"}});
  const std::string before = IniBytes();
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("delta"));
  ASSERT_TRUE(Key({"Return"}));
  AnswerInfoBox();
  ASSERT_TRUE(Type("pd"));  // the focus is in the password box
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(AddButton));
  ASSERT_TRUE(Type("omega"));
  ASSERT_TRUE(Click(OkButton));
  AnswerInfoBox();
  EXPECT_EQ(IniBytes(), before) << "saved although refused";
  ASSERT_TRUE(Type("po"));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alpha", "pa"}, {"delta", "pd"}, {"omega", "po"}}));
}

// A quick double-click on "Добавить" gives one new entry, in the editor, and no box.
TEST_F(SettingsDialogInput, EnterOrF2OpensTheSelectedRowsEditor) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  ASSERT_TRUE(StartAndOpenSettings());
  // A single click only selects; F2 opens the editor over the row.
  ASSERT_TRUE(Click(NameCell(1)));
  ASSERT_TRUE(Key({"F2"}));
  ASSERT_TRUE(Key({"ctrl+a"}));
  ASSERT_TRUE(Type("Gamma"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("pg"));
  ASSERT_TRUE(Key({"Return"}));
  // Enter on the selected row opens it too; the password not retyped stays.
  ASSERT_TRUE(Click(NameCell(0)));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Key({"End"}));
  ASSERT_TRUE(Type("X"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alphaX", "pa"}, {"Gamma", "pg"}}));
}

TEST_F(SettingsDialogInput, QuickDoubleClickOnAddGivesOneNewEntry) {
  Store({{"alpha", "pa"}, {"beta", "pb"}});
  ASSERT_TRUE(StartAndOpenSettings());
  ASSERT_TRUE(Click(AddButton, 2));
  ASSERT_TRUE(Type("gamma"));
  ASSERT_TRUE(Key({"Tab"}));
  ASSERT_TRUE(Type("pg"));
  ASSERT_TRUE(Key({"Return"}));
  ASSERT_TRUE(Click(OkButton));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored().Entries, (TPairs{{"alpha", "pa"}, {"beta", "pb"}, {"gamma", "pg"}}));
  EXPECT_TRUE(session_->FindWindows(InfoTitle).empty());
}

}  // namespace
}  // namespace pelmiro
