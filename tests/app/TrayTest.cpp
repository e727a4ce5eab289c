#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "FormKit.h"
#include "common/Texts.h"
#include "ui/QtText.h"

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
    return {FromCp1251(text::AlreadyRunning), FromCp1251(text::InfoTitle), nkWarning};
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
