#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "BuildConfig.h"
#include "FormKit.h"
#include "common/Texts.h"
#include "ui/About.h"
#include "ui/DesktopNotices.h"
#include "ui/QtText.h"
#include "ui/SettingsForm.h"

namespace pelmiro {
namespace {

using test::TFormKit;
using test::TNotice;

class Tray : public testing::Test {
 protected:
  void SetUp() override {
    form_ = kit_.Make();
    form_->Settings().ShowNotifiesInTray = true;
    form_->show();
    QCoreApplication::processEvents();
  }

  bool Shown() const {
    return form_->isVisible() && !form_->WindowHidden() && !kit_.Tray.Hidden &&
           !(form_->windowState() & Qt::WindowMinimized);
  }
  bool Hidden() const { return !form_->isVisible() && form_->WindowHidden() && kit_.Tray.Hidden; }

  void Minimise() {
    form_->setWindowState(form_->windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();
  }

  TNotice AlreadyRunning() const {
    return {FromCp1251(text::kAlreadyRunning), FromCp1251(text::kInfoTitle), nkWarning};
  }

  TFormKit kit_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(Tray, ToggleHidesAndBringsBackWhereItWas) {
  form_->move(120, 90);
  const QPoint where = form_->pos();
  ASSERT_TRUE(Shown());
  form_->TrayIconDblClick();
  EXPECT_TRUE(Hidden());
  form_->miMaximizeClick();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(form_->pos(), where);
}

TEST_F(Tray, MinimisingHidesToTheTrayAndComesBackNormal) {
  Minimise();
  EXPECT_TRUE(Hidden());
  form_->TrayIconDblClick();
  EXPECT_TRUE(Shown()) << "shows again in its normal state";
}

TEST_F(Tray, WithoutATrayMinimisingIsOrdinaryAndActivationRestores) {
  kit_.Tray.HasTray = false;
  Minimise();
  EXPECT_FALSE(form_->WindowHidden());
  EXPECT_FALSE(kit_.Tray.Hidden);
  EXPECT_TRUE(form_->windowState() & Qt::WindowMinimized);

  kit_.Tray.HasTray = true;  // a tray appearing later changes nothing that was decided
  QCoreApplication::processEvents();
  EXPECT_FALSE(form_->WindowHidden());

  form_->ActivationMessage();
  EXPECT_TRUE(Shown());
}

TEST_F(Tray, ActivationWhileHiddenShowsTheWindowWithAWarning) {
  form_->TrayIconDblClick();
  form_->ActivationMessage();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(kit_.Tray.Notices, std::vector<TNotice>{AlreadyRunning()});
}

TEST_F(Tray, ActivationWhileShownKeepsTheState) {
  form_->ActivationMessage();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(kit_.Tray.Notices, std::vector<TNotice>{AlreadyRunning()});
}

TEST_F(Tray, ActivationWithNoticesOffStillShowsTheWindow) {
  form_->Settings().ShowNotifiesInTray = false;
  form_->TrayIconDblClick();
  form_->ActivationMessage();
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(kit_.Tray.Notices.empty());
}

TEST_F(Tray, UpdateFromTheMenuWorksWhileHidden) {
  form_->TrayIconDblClick();
  form_->miUpdateClick();
  EXPECT_EQ(kit_.Runs, 1);
  EXPECT_TRUE(Hidden());
}

using TSteps = std::vector<std::function<void()>>;

// Runs `open`, which shows a modal window and returns once that is finished, with `steps` taken
// in turn while it is open, each from the event loop, so that the window's loop runs on between
// them. Steps left when `open` returns are taken then. A modal window still open after a while is
// closed, so that a failure ends the test rather than hanging it.
void WhileOpen(const std::function<void()>& open, const TSteps& steps) {
  std::size_t next = 0;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    turn.stop();  // a step may open a modal window of its own, with steps of its own
    if (next < steps.size()) steps[next++]();
    if (next < steps.size()) turn.start();
  });
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [] {
    ADD_FAILURE() << "a modal window was left open";
    while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  rescue.start(20000);
  turn.start();
  open();
  turn.stop();
  while (next < steps.size()) steps[next++]();
}

void Click(QWidget* parent, const char* button) {
  auto* found = parent->findChild<QPushButton*>(button);
  ASSERT_NE(found, nullptr) << button;
  QTest::mouseClick(found, Qt::LeftButton);
}

// Hiding the window to the tray takes its open dialogs and boxes along, still open; showing it
// again brings them back as they were, and they take the user's input. From the icon and from the
// menu, which both toggle.
TEST_F(Tray, OpenDialogsGoToTheTrayAndComeBackWithTheWindow) {
  const std::function<void()> toggles[] = {[this] { form_->TrayIconDblClick(); },
                                           [this] { form_->miMaximizeClick(); }};
  for (const auto& toggle : toggles) {
    // The About box.
    bool returned = false;
    QWidget* about = &form_->AboutBox();
    WhileOpen(
        [&] {
          QTest::mouseClick(form_->bInfo(), Qt::LeftButton);
          returned = true;
        },
        {[&] {
           toggle();
           EXPECT_TRUE(Hidden());
           EXPECT_FALSE(about->isVisible()) << "left alone on screen";
         },
         [&] {
           toggle();
           EXPECT_TRUE(Shown());
         },
         [&] {
           EXPECT_FALSE(returned) << "ended by going to the tray";
           EXPECT_TRUE(about->isVisible());
           EXPECT_EQ(QApplication::activeModalWidget(), about);
           QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(20, 20));  // a click closes it
         }});
    EXPECT_TRUE(returned);
    EXPECT_FALSE(about->isVisible());

    // The settings dialog with a change not yet saved, and a box of its own over it.
    form_->Settings().ModemRouter = false;
    returned = false;
    QWidget* dialog = &form_->SettingsDialog();
    auto* modemRouter = dialog->findChild<QCheckBox*>("cbModemRouter");
    ASSERT_NE(modemRouter, nullptr);
    QMessageBox* box = nullptr;
    const TSteps inBox = {[&] {
                            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                            toggle();
                            EXPECT_TRUE(Hidden());
                            EXPECT_FALSE(dialog->isVisible());
                            EXPECT_FALSE(box && box->isVisible());
                          },
                          [&] {
                            toggle();
                            EXPECT_TRUE(Shown());
                          },
                          [&] {
                            EXPECT_TRUE(dialog->isVisible());
                            ASSERT_NE(box, nullptr);
                            EXPECT_TRUE(box->isVisible());
                            EXPECT_EQ(QApplication::activeModalWidget(), box);
                            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                          }};
    WhileOpen(
        [&] {
          QTest::mouseClick(form_->bSettings(), Qt::LeftButton);
          returned = true;
        },
        {[&] {
           modemRouter->setChecked(true);
           // "Нельзя удалять последнюю запись!"
           WhileOpen([&] { Click(dialog, "bDelDomain"); }, inBox);
         },
         [&] {
           toggle();
           EXPECT_FALSE(dialog->isVisible());
         },
         [&] { toggle(); },
         [&] {
           EXPECT_FALSE(returned) << "ended by going to the tray";
           EXPECT_TRUE(dialog->isVisible());
           EXPECT_EQ(QApplication::activeModalWidget(), dialog);
           EXPECT_TRUE(modemRouter->isChecked()) << "the change was dropped";
           Click(dialog, "bSave");
         }});
    EXPECT_TRUE(returned);
    EXPECT_TRUE(form_->Settings().ModemRouter) << "not saved";
    EXPECT_TRUE(Shown());
  }
}

// The window's own tray icon and its menu.
TEST(TrayIcon, MenuFollowsTheWindowAndReachesIt) {
  TFormKit kit;
  kit.UseFakeTray = false;
  auto form = kit.Make();
  TTrayIcon* tray = form->TrayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(&form->Tray(), tray);

  const QList<QAction*> items = tray->pmTray()->actions();
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0], tray->miMaximize());
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2], tray->miUpdate());
  EXPECT_TRUE(items[3]->isSeparator());
  EXPECT_EQ(items[4], tray->miExit());
  EXPECT_EQ(tray->miMaximize()->text(), "Скрыть окно");
  EXPECT_EQ(tray->miUpdate()->text(), "Обновить IP");
  EXPECT_EQ(tray->miExit()->text(), "Выход");
  EXPECT_EQ(tray->TrayIcon()->toolTip(), "Qinsor Pelmiro");
  EXPECT_EQ(tray->TrayIcon()->contextMenu(), tray->pmTray());
  const QList<QSize> sizes = tray->TrayIcon()->icon().availableSizes();
  for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48)})
    EXPECT_TRUE(sizes.contains(size)) << size.width();

  form->show();
  tray->miMaximize()->trigger();
  EXPECT_TRUE(form->WindowHidden());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(tray->miMaximize()->text(), "Показать окно");
  tray->miUpdate()->trigger();
  EXPECT_EQ(kit.Runs, 1);
  emit tray->TrayIconDblClick();
  EXPECT_FALSE(form->WindowHidden());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(tray->miMaximize()->text(), "Скрыть окно");
}

// Runs the message loop until `end` has ended it; false when it had to be stopped by force.
bool LoopEndsBy(const std::function<void()>& end) {
  bool forced = false;
  QTimer::singleShot(0, end);
  QTimer::singleShot(10000, [&forced] {
    forced = true;
    QCoreApplication::exit(1);
  });
  QApplication::exec();
  return !forced;
}

// Which reports of the tray toggle the window: on the X desktop's tray the double-click only (its
// first click comes as a click of its own); on a tray on the session bus the click (Activate).
TEST(TrayIcon, ClicksThatToggleTheWindow) {
  using R = QSystemTrayIcon::ActivationReason;
  struct TCase {
    R reason;
    bool embedded;
    bool toggles;
  } cases[] = {
      {R::DoubleClick, true, true},  {R::Trigger, true, false},      {R::Trigger, false, true},
      {R::DoubleClick, false, true}, {R::Context, true, false},      {R::Context, false, false},
      {R::MiddleClick, true, false}, {R::MiddleClick, false, false}, {R::Unknown, false, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TTrayIcon::Toggles(c.reason, c.embedded), c.toggles)
        << "reason " << static_cast<int>(c.reason) << ", embedded " << c.embedded;
}

// What the notification server is sent for a notice: the program's name and installed icon, its
// desktop entry, the same title and text (line breaks its own, escaped where it reads markup),
// an urgency after the notice's kind, the notice it replaces and the display time.
TEST(DesktopNotices, NotifyArguments) {
  struct TCase {
    int kind;
    bool markup;
    const char* text;
    const char* body;
    unsigned char urgency;
  } cases[] = {
      {nkInformation, false, "a\r\nb <c> & d", "a\nb <c> & d", 1},
      {nkWarning, false, "w", "w", 1},
      {nkError, false, "e", "e", 2},
      {nkError, true, "a\r\nb <c> & d", "a\nb &lt;c&gt; &amp; d", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const QVariantList args = TDesktopNotices::NotifyArguments(
        QString::fromUtf8(c.text), QStringLiteral("Заголовок"), c.kind, 3000, 7, c.markup);
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Qinsor Pelmiro"));
    EXPECT_EQ(args[1].value<uint>(), 7u);
    EXPECT_EQ(args[2].toString(), QString::fromLatin1(build::AppId));
    EXPECT_EQ(args[3].toString(), QStringLiteral("Заголовок"));
    EXPECT_EQ(args[4].toString(), QString::fromUtf8(c.body));
    EXPECT_TRUE(args[5].toStringList().isEmpty());
    const QVariantMap hints = args[6].toMap();
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).value<unsigned char>(), c.urgency);
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(),
              QString::fromLatin1(build::AppId));
    EXPECT_EQ(args[7].toInt(), 3000);
  }
}

TEST(Ending, ExitItemAndClosingEndTheLoopAndStopHandOvers) {
  TFormKit kit;
  kit.UseFakeTray = false;
  auto form = kit.Make();
  form->show();
  EXPECT_TRUE(LoopEndsBy([&] { form->TrayIcon()->miExit()->trigger(); }));
  EXPECT_TRUE(form->MainThread().Stopped()) << "nothing handed over runs after the loop";

  TFormKit again;
  auto other = again.Make();
  other->show();
  EXPECT_TRUE(LoopEndsBy([&] { other->close(); }));
}

}  // namespace
}  // namespace pelmiro
