// The real program on a desktop with a window manager and a tray (icewm), driven by real X input:
// minimising to the tray and coming back, the tray icon while a dialog is open, and copying the
// address from the main window. The window's state is read from the X server; WindowHidden and
// the tray menu's caption from the program's trace (PELMIRO_TRACE); what was copied from the X
// clipboard.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LocalAddress.h"
#include "ProgramFolder.h"
#include "ScratchDir.h"
#include "XSession.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using test::TChildProcess;
using test::TProgramFolder;
using test::TXSession;
using Clock = std::chrono::steady_clock;

constexpr const char* Title = "Qinsor Pelmiro";
constexpr const char* HideCaption = "Скрыть окно";
constexpr const char* ShowCaption = "Показать окно";
constexpr auto Patience = 30s;  // only reached when something is wrong
// A state counts once it has held this long: a window that the window manager maps again
// after the program hid it shows up within it.
constexpr auto Settling = 400ms;
constexpr auto Poll = 40ms;

// The main window's buttons (centres, in its client area).
constexpr int InfoButtonX = 53, InfoButtonY = 380;
constexpr int SettingsButtonX = 148, SettingsButtonY = 380;

// What can be seen of the program from outside.
struct TState {
  bool Viewable = false;  // the main window is mapped and on screen
  std::string WmState;    // its WM_STATE: "Normal", "Iconic", or empty (withdrawn)
  bool WindowHidden = false;
  std::string Caption = HideCaption;  // of the tray menu's show/hide item

  bool operator==(const TState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TState& s) {
  return out << "{viewable=" << s.Viewable << " WM_STATE=" << (s.WmState.empty() ? "-" : s.WmState)
             << " WindowHidden=" << s.WindowHidden << " caption=" << s.Caption << "}";
}

const TState Shown{true, "Normal", false, HideCaption};
const TState Hidden{false, "", true, ShowCaption};

class TrayDesktop : public testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = TXSession::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    session_ = std::make_unique<TXSession>();
  }

  // Starts the program and waits until its window and tray icon are up (unless `withWindow` is
  // false: then only the tray icon).
  void Start(bool withWindow = true) {
    TChildProcess::TEnv env = program_.Env(true);
    for (const auto& entry : session_->Env()) env.push_back(entry);
    env.emplace_back("PELMIRO_TRACE", "1");
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "");  // the tray of the X desktop, not a bus's
    program_run_ = std::make_unique<TChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>&1", program_.Exe()}, env);
    tray_ = WaitFor<std::string>([this] { return TrayIcon(); });
    ASSERT_FALSE(tray_.empty()) << "no tray icon";
    if (!withWindow) return;
    const auto window = session_->WaitForWindow(Title, Patience);
    ASSERT_TRUE(window.has_value());
    main_ = *window;
    ASSERT_TRUE(Settles(Shown));
  }

  // Polls `find` until it gives a value.
  template <typename T>
  T WaitFor(const std::function<std::optional<T>()>& find) {
    const auto deadline = Clock::now() + Patience;
    for (;;) {
      if (auto found = find()) return *found;
      if (Clock::now() >= deadline) return T{};
      std::this_thread::sleep_for(Poll);
    }
  }

  // The program's icon, embedded in the window manager's tray.
  std::optional<std::string> TrayIcon() const {
    const auto tree = session_->Run({"xwininfo", "-root", "-tree"}, 5000);
    if (!tree) return std::nullopt;
    std::istringstream lines(*tree);
    bool inTray = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"YXTrayEmbedder\"") != std::string::npos) {
        inTray = true;
      } else if (inTray && line.find("\"" + std::string(Title) + "\"") != std::string::npos) {
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        return id;
      }
    }
    return std::nullopt;
  }

  TState State() {
    for (std::optional<std::string> line; (line = program_run_->ReadLine(0));) {
      if (*line == "WindowHidden=1") state_.WindowHidden = true;
      if (*line == "WindowHidden=0") state_.WindowHidden = false;
      if (line->rfind("miMaximize=", 0) == 0) state_.Caption = line->substr(11);
      trace_ += *line + "\n";
    }
    if (main_.empty()) return state_;
    const auto info = session_->Run({"xwininfo", "-id", main_}, 5000);
    state_.Viewable = info && info->find("Map State: IsViewable") != std::string::npos;
    const auto wmState = session_->Run({"xprop", "-id", main_, "WM_STATE"}, 5000);
    state_.WmState.clear();
    if (wmState) {
      const auto at = wmState->find("window state: ");
      if (at != std::string::npos) {
        std::istringstream word(wmState->substr(at + 14));
        word >> state_.WmState;
      }
    }
    return state_;
  }

  // Waits until the program shows `expected` and keeps showing it for a while.
  testing::AssertionResult Settles(const TState& expected) {
    const auto deadline = Clock::now() + Patience;
    bool holding = false;
    Clock::time_point since{};
    TState now;
    while (Clock::now() < deadline) {
      now = State();
      if (now != expected) {
        holding = false;
      } else if (!holding) {
        holding = true;
        since = Clock::now();
      } else if (Clock::now() - since >= Settling) {
        return testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(Poll);
    }
    return testing::AssertionFailure() << "expected " << expected << ", last seen " << now;
  }

  bool TraceHas(const std::string& line) {
    State();
    return trace_.find(line + "\n") != std::string::npos;
  }

  // Clicks the tray icon. (Without xdotool's --sync, which waits for the pointer to move, for
  // several seconds when it is already in place.)
  bool ClickTray(int count, int button) const {
    return session_
        ->Xdotool({"mousemove", "--window", tray_, "12", "12", "click", "--repeat",
                   std::to_string(count), "--delay", "60", std::to_string(button)})
        .has_value();
  }
  void DoubleClickTray() { ASSERT_TRUE(ClickTray(2, 1)); }

  // The program's windows on screen (the tray icon's among them).
  std::set<std::string> VisibleWindows() const {
    const auto found = session_->Xdotool({"search", "--onlyvisible", "--classname", "pelmiro"});
    std::set<std::string> windows;
    std::istringstream lines(found.value_or(""));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) windows.insert(line);
    return windows;
  }

  // Waits until a window that was not among `before` comes (a dialog, a box, a menu).
  bool AnotherWindowComes(const std::set<std::string>& before) {
    return WaitFor<bool>([&]() -> std::optional<bool> {
      for (const std::string& window : VisibleWindows())
        if (!before.count(window)) return true;
      return std::nullopt;
    });
  }

  // Waits until a window that was not among `before` comes; empty when none does.
  std::string NewWindow(const std::set<std::string>& before) {
    return WaitFor<std::string>([&]() -> std::optional<std::string> {
      for (const std::string& window : VisibleWindows())
        if (!before.count(window)) return window;
      return std::nullopt;
    });
  }

  // Clicks a button of the main window that opens a dialog, and waits for the dialog.
  std::string OpenDialog(int x, int y) {
    const std::set<std::string> before = VisibleWindows();
    EXPECT_TRUE(session_->Click(main_, x, y));
    const std::string dialog = NewWindow(before);
    EXPECT_FALSE(dialog.empty()) << "the dialog did not open";
    return dialog;
  }

  // A window is on screen for the user: mapped, and not iconified by the window manager.
  testing::AssertionResult OnScreen(const std::string& window) {
    const auto deadline = Clock::now() + Patience;
    std::string seen;
    while (Clock::now() < deadline) {
      const auto info = session_->Run({"xwininfo", "-id", window}, 5000);
      const auto wmState = session_->Run({"xprop", "-id", window, "WM_STATE"}, 5000);
      if (info && info->find("Map State: IsViewable") != std::string::npos && wmState &&
          wmState->find("window state: Normal") != std::string::npos)
        return testing::AssertionSuccess();
      seen = wmState.value_or("");
      std::this_thread::sleep_for(Poll);
    }
    return testing::AssertionFailure() << window << " is not on screen: " << seen;
  }

  // A window is gone from the user's screen, and stays gone for a while.
  testing::AssertionResult OffScreen(const std::string& window) {
    const auto deadline = Clock::now() + Patience;
    std::optional<Clock::time_point> since;
    while (Clock::now() < deadline) {
      if (VisibleWindows().count(window)) {
        since.reset();
      } else if (!since) {
        since = Clock::now();
      } else if (Clock::now() - *since >= Settling) {
        return testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(Poll);
    }
    return testing::AssertionFailure() << window << " is still on screen";
  }

  // Waits for a menu that was not among `before` and clicks its first item.
  void ClickFirstItemOfNewMenu(const std::set<std::string>& before) {
    const std::string menu = NewWindow(before);
    ASSERT_FALSE(menu.empty()) << "the menu did not open";
    const auto geometry = session_->Geometry(menu);
    ASSERT_TRUE(geometry.has_value());
    constexpr int FirstItemMiddle = 11;  // below the menu's frame, within its first row
    ASSERT_TRUE(session_->Click(menu, geometry->Width / 2, FirstItemMiddle));
  }

  // Opens the tray menu and clicks its first item, "Скрыть окно" or "Показать окно".
  void ToggleFromTheTrayMenu() {
    const std::set<std::string> before = VisibleWindows();
    ASSERT_TRUE(ClickTray(1, 3));
    ClickFirstItemOfNewMenu(before);
  }

  // Opens the tray menu and chooses its last item, "Выход", from the keyboard.
  void ExitFromTheTrayMenu() {
    const std::set<std::string> before = VisibleWindows();
    ASSERT_TRUE(ClickTray(1, 3));
    ASSERT_TRUE(AnotherWindowComes(before)) << "the tray menu did not open";
    ASSERT_TRUE(session_->Key({"Up", "Return"}));
  }

  void ExpectEndsWithCodeZero() {
    EXPECT_EQ(program_run_->Wait(static_cast<int>(Patience / 1ms)), 0);
    EXPECT_TRUE(TraceHas("ended")) << trace_;
  }

  // The right-hand end of the main window's title bar, where icewm puts its minimise button
  // (second from the right, after the close button).
  std::optional<std::pair<int, int>> MinimiseButton() const {
    const auto geometry = session_->Geometry(main_);
    if (!geometry) return std::nullopt;
    constexpr int FromRightEdge = 39, AboveClient = 10;
    return std::make_pair(geometry->X + geometry->Width - FromRightEdge, geometry->Y - AboveClient);
  }

  std::unique_ptr<TXSession> session_;
  TProgramFolder program_{PELMIRO_EXE};
  std::unique_ptr<TChildProcess> program_run_;
  std::string main_;
  std::string tray_;
  TState state_;
  std::string trace_;
};

// Each way of minimising, many times over, each time shown again from the tray icon: the
// window, WindowHidden and the menu's caption always end up agreeing.
TEST_F(TrayDesktop, MinimisingAlwaysHidesToTheTrayAndTheIconBringsTheWindowBack) {
  Start();
  struct TWay {
    const char* name;
    int times;
    std::function<bool()> minimise;
  };
  const TWay ways[] = {
      {"the window manager's iconify request", 20,
       [this] {
         return session_->Xdotool({"windowminimize", main_}).has_value();
       }},
      {"the window manager's key", 5,
       [this] { return session_->Activate(main_) && session_->Key({"alt+F9"}); }},
      {"the title bar's minimise button", 5,
       [this] {
         const auto button = MinimiseButton();
         return button && session_->ClickAt(button->first, button->second);
       }},
  };
  for (const TWay& way : ways) {
    for (int i = 0; i < way.times; ++i) {
      SCOPED_TRACE(std::string(way.name) + ", time " + std::to_string(i + 1));
      ASSERT_TRUE(way.minimise());
      ASSERT_TRUE(Settles(Hidden));
      DoubleClickTray();
      ASSERT_TRUE(Settles(Shown));
    }
  }
}

// Qt reports the first click of a double-click on the icon as a click of its own: the window is
// toggled once per double-click all the same, never hidden and shown again at once.
TEST_F(TrayDesktop, ADoubleClickOnTheIconTogglesOnce) {
  Start();
  const auto toggles = [this] {
    State();
    int count = 0;
    for (auto at = trace_.find("WindowHidden="); at != std::string::npos;
         at = trace_.find("WindowHidden=", at + 1))
      ++count;
    return count;
  };
  const int before = toggles();
  DoubleClickTray();
  ASSERT_TRUE(Settles(Hidden));
  EXPECT_EQ(toggles(), before + 1) << trace_;
  DoubleClickTray();
  ASSERT_TRUE(Settles(Shown));
  EXPECT_EQ(toggles(), before + 2) << trace_;
}

// The tray icon is not blocked by an open dialog: its double-click hides and shows the window,
// and its menu's "Выход" ends the program, modal loop and all, with code 0.
TEST_F(TrayDesktop, TrayWorksWhileTheAboutBoxIsOpen) {
  Start();
  ASSERT_FALSE(OpenDialog(InfoButtonX, InfoButtonY).empty());

  DoubleClickTray();
  ASSERT_TRUE(Settles(Hidden));
  DoubleClickTray();
  ASSERT_TRUE(Settles(Shown));

  ExitFromTheTrayMenu();
  ExpectEndsWithCodeZero();
}

TEST_F(TrayDesktop, ExitFromTheTrayEndsTheProgramWhileTheSettingsDialogIsOpen) {
  Start();
  ASSERT_FALSE(OpenDialog(SettingsButtonX, SettingsButtonY).empty());
  const std::string before = test::ReadFileBytes(program_.File("pelmi.ini"));

  ExitFromTheTrayMenu();
  ExpectEndsWithCodeZero();
  EXPECT_EQ(test::ReadFileBytes(program_.File("pelmi.ini")), before);
}

// Minimising the window minimises its open dialog with it; the window comes back (from the tray
// icon, or from a second start) with the dialog, which still works.
TEST_F(TrayDesktop, AnOpenDialogComesBackWithTheWindow) {
  Start();
  const auto minimise = [this] {
    const auto button = MinimiseButton();
    ASSERT_TRUE(button.has_value());
    ASSERT_TRUE(session_->ClickAt(button->first, button->second));
    ASSERT_TRUE(Settles(Hidden));
  };

  const std::string about = OpenDialog(InfoButtonX, InfoButtonY);
  ASSERT_FALSE(about.empty());
  minimise();
  TChildProcess::TEnv env = program_.Env(true);
  for (const auto& entry : session_->Env()) env.push_back(entry);
  TChildProcess second({program_.Exe()}, env);
  EXPECT_EQ(second.Wait(static_cast<int>(Patience / 1ms)), 0);
  ASSERT_TRUE(Settles(Shown));
  EXPECT_TRUE(OnScreen(about));
  ASSERT_TRUE(session_->Click(about, 20, 20));  // a click closes the About box
  ASSERT_TRUE(WaitFor<bool>([&]() -> std::optional<bool> {
    if (!VisibleWindows().count(about)) return true;
    return std::nullopt;
  })) << "the About box did not close";

  const std::string settings = OpenDialog(SettingsButtonX, SettingsButtonY);
  ASSERT_FALSE(settings.empty());
  minimise();
  DoubleClickTray();
  ASSERT_TRUE(Settles(Shown));
  EXPECT_TRUE(OnScreen(settings));
  // The dialog takes the user's clicks: "Модем в режиме роутера", then "ОК".
  ASSERT_TRUE(session_->Activate(settings));
  ASSERT_TRUE(session_->Click(settings, 27, 97));
  ASSERT_TRUE(session_->Click(settings, 367, 339));
  const bool saved = WaitFor<bool>([this]() -> std::optional<bool> {
    if (test::ReadFileBytes(program_.File("pelmi.ini")).find("ModemRouter=1") != std::string::npos)
      return true;
    return std::nullopt;
  });
  EXPECT_TRUE(saved) << "the dialog did not take the clicks";
}

// Hiding the window to the tray, from the menu or the icon, takes the open settings dialog along;
// it comes back with the window, with the change not yet saved in it, and takes the user's clicks.
TEST_F(TrayDesktop, TheSettingsDialogGoesToTheTrayAndComesBackWithTheWindow) {
  Start();
  struct TRound {
    const char* name;
    bool byMenu;  // hidden from the menu and shown by the icon, or the other way round
    bool saved;   // "Модем в режиме роутера" after the round's "ОК"
  };
  const TRound rounds[] = {{"hidden from the menu", true, true},
                           {"hidden by the icon", false, false}};
  for (const TRound& round : rounds) {
    SCOPED_TRACE(round.name);
    const std::string settings = OpenDialog(SettingsButtonX, SettingsButtonY);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(session_->Click(settings, 27, 97));  // "Модем в режиме роутера"

    if (round.byMenu)
      ToggleFromTheTrayMenu();
    else
      DoubleClickTray();
    ASSERT_TRUE(Settles(Hidden));
    EXPECT_TRUE(OffScreen(settings)) << "left alone on screen";

    // Back by the other way.
    if (round.byMenu)
      DoubleClickTray();
    else
      ToggleFromTheTrayMenu();
    ASSERT_TRUE(Settles(Shown));
    ASSERT_TRUE(OnScreen(settings));
    ASSERT_TRUE(session_->Activate(settings));
    ASSERT_TRUE(session_->Click(settings, 367, 339));  // "ОК"
    const std::string expected = round.saved ? "ModemRouter=1" : "ModemRouter=0";
    const bool saved = WaitFor<bool>([&]() -> std::optional<bool> {
      if (test::ReadFileBytes(program_.File("pelmi.ini")).find(expected) != std::string::npos)
        return true;
      return std::nullopt;
    });
    EXPECT_TRUE(saved) << "the dialog lost the change or did not take the clicks";
    ASSERT_TRUE(OffScreen(settings)) << "the dialog did not close";
  }
}

// The main window's address line: what is selected in it with the mouse is copied to the X
// clipboard, which another program reads (xpaste).
class MainWindowDesktop : public TrayDesktop {
 protected:
  // Where the address line's text stands in the main window's client area.
  struct TTextRow {
    int Left = 0;
    int Right = 0;  // its last inked column
    int Top = 0;
    int Bottom = 0;
    int Middle() const { return (Top + Bottom) / 2; }
  };

  // The status list shows, below the logo, the donation link, an empty line and the address
  // line: in a screenshot of the window, the address line is the second run of inked rows there.
  std::optional<TTextRow> AddressRow() const {
    const test::TScratchDir dir;
    if (!session_->Screenshot(dir.File("window.png"), main_)) return std::nullopt;
    const QImage shot(QString::fromStdString(dir.File("window.png")));
    constexpr int ListLeft = 8, ListTop = 8, ListWidth = 449, ListHeight = 354;
    constexpr int LogoHeight = 60, ScrollBar = 20;
    constexpr int Gap = 3;  // fewer blank rows than this stay within one text row
    std::vector<TTextRow> rows;
    int blank = Gap;
    for (int y = ListTop + LogoHeight + 4; y < ListTop + ListHeight - 2 && y < shot.height(); ++y) {
      int left = -1, right = -1;
      for (int x = ListLeft + 3; x < ListLeft + ListWidth - ScrollBar && x < shot.width(); ++x) {
        if (qGray(shot.pixel(x, y)) >= 140) continue;
        if (left < 0) left = x;
        right = x;
      }
      if (left < 0) {
        ++blank;
        continue;
      }
      if (blank >= Gap) rows.push_back({left, right, y, y});
      TTextRow& row = rows.back();
      row.Left = std::min(row.Left, left);
      row.Right = std::max(row.Right, right);
      row.Bottom = y;
      blank = 0;
    }
    if (rows.size() < 2) return std::nullopt;
    return rows[1];
  }

  // Waits until the display's clipboard (or its primary selection) holds `text`.
  testing::AssertionResult Holds(const std::string& text, bool primary = false) {
    std::vector<std::string> argv = {PELMIRO_XPASTE};
    if (primary) argv.emplace_back("--primary");
    std::string seen;
    const auto deadline = Clock::now() + Patience;
    while (Clock::now() < deadline) {
      seen = session_->Run(argv, 10000).value_or("(unreadable)");
      if (seen == text) return testing::AssertionSuccess();
      std::this_thread::sleep_for(Poll);
    }
    return testing::AssertionFailure()
           << (primary ? "the primary selection" : "the clipboard") << " holds \"" << seen << "\"";
  }
};

TEST_F(MainWindowDesktop, TheAddressIsSelectedAndCopied) {
  const std::optional<std::string> address = test::NonLoopbackAddress();
  if (!address) GTEST_SKIP() << "this machine has no IPv4 address outside the loopback";
  test::WriteFileBytes(program_.File("pelmi.patterns"), *address + "\n");
  Start();
  const std::optional<TTextRow> row = AddressRow();
  ASSERT_TRUE(row.has_value()) << "no address line in the window";
  ASSERT_TRUE(session_->Activate(main_));

  // Dragged over from its start to beyond its end, then Ctrl+C: the whole line.
  const std::string line = "IP адрес: " + *address;
  ASSERT_TRUE(session_->Xdotool({"mousemove", "--window", main_, std::to_string(row->Left - 2),
                                 std::to_string(row->Middle()), "mousedown", "1", "mousemove",
                                 "--window", main_, std::to_string(row->Right + 30),
                                 std::to_string(row->Middle()), "mouseup", "1"}));
  EXPECT_TRUE(Holds(line, true));
  ASSERT_TRUE(session_->Key({"ctrl+c"}));
  EXPECT_TRUE(Holds(line));

  // A double-click on the address selects it; "Копировать" in the line's menu copies it.
  ASSERT_TRUE(session_->Click(main_, row->Right - 1, row->Middle(), 2));
  EXPECT_TRUE(Holds(*address, true));
  const std::set<std::string> before = VisibleWindows();
  ASSERT_TRUE(session_->Click(main_, row->Right - 1, row->Middle(), 1, 3));
  ClickFirstItemOfNewMenu(before);
  EXPECT_TRUE(Holds(*address));
}

// A box shown while the program starts (the notice before a legacy import) runs before the main
// window exists; the tray menu still ends the program.
TEST_F(TrayDesktop, ExitFromTheTrayEndsTheProgramDuringABoxAtStart) {
  test::WriteFileBytes(program_.File("pelmi.conf"), "");
  Start(false);
  ASSERT_TRUE(session_->WaitForWindow("Morvane Qinsor Pelmiro", Patience).has_value());
  DoubleClickTray();  // nothing to hide yet: the window appears once the start is done

  ExitFromTheTrayMenu();
  ExpectEndsWithCodeZero();
  EXPECT_FALSE(TraceHas("WindowHidden=1")) << trace_;
}

}  // namespace
}  // namespace pelmiro
