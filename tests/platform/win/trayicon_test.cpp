/*
 * Checks the tray icon as a plain model on a clock that the test moves by hand, so icon cycling
 * and balloon time-outs need no real waiting. Each test makes sure an application exists first,
 * then builds a tray on its own clock. It changes the tray through setters, clicks and clock
 * steps, and reads the result back through getters and signal counters.
 */
#include "platform/win/app.h"
#include "platform/win/trayicon.h"
#include "platform/text/text.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QIcon colour(Qt::GlobalColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

TEST(TrayIcon, CyclesItsListOnTheClockAndKeepsItsState) {
    win::ensureApplication();
    win::ManualClock clock;
    win::TrayIcon tray(&clock);
    EXPECT_FALSE(tray.onDesktopTray()); // offscreen: the model only
    win::IconList busy{"busy", {colour(Qt::red), colour(Qt::green), colour(Qt::blue)}};
    tray.setIconList(&busy);
    tray.setCycleInterval(100);
    tray.setCycleIcons(true);
    tray.setVisible(true);
    tray.setHint("发货中..."_gbk);
    // With a 100 interval, 250 holds two whole steps, so the index is 2. At 350 a third step has
    // passed, and 3 icons bring it back to 0.
    clock.advance(250);
    EXPECT_EQ(tray.iconIndex(), 2);
    clock.advance(100);
    EXPECT_EQ(tray.iconIndex(), 0); // wraps round
    tray.setCycleIcons(false);
    clock.advance(1000);
    EXPECT_EQ(tray.iconIndex(), 0);
    EXPECT_EQ(tray.iconList(), &busy);
    EXPECT_TRUE(tray.visible());
    EXPECT_EQ(tray.hint(), "发货中..."_gbk);
    tray.setIconList(nullptr);
    tray.setCycleIcons(true);
    clock.advance(1000); // cycling without a list changes nothing
    EXPECT_EQ(tray.iconIndex(), 0);
}

TEST(TrayIcon, BalloonIsRecordedAndEndsAtItsTimeOut) {
    win::ensureApplication();
    win::ManualClock clock;
    win::TrayIcon tray(&clock);
    int clicks = 0, balloonClicks = 0;
    QObject::connect(&tray, &win::TrayIcon::clicked, [&] { ++clicks; });
    QObject::connect(&tray, &win::TrayIcon::balloonClicked, [&] { ++balloonClicks; });
    tray.showBalloon("标题"_gbk, "正文"_gbk, win::TrayIcon::BalloonIcon::info, 10000);
    EXPECT_TRUE(tray.balloonShowing());
    clock.advance(9999);
    EXPECT_TRUE(tray.balloonShowing());
    clock.advance(1);
    EXPECT_FALSE(tray.balloonShowing());
    tray.showBalloon("a", "b", win::TrayIcon::BalloonIcon::warning, 5000);
    tray.hideBalloon();
    EXPECT_FALSE(tray.balloonShowing());
    // Balloons that timed out or were hidden stay in the record, oldest first.
    ASSERT_EQ(tray.balloons().size(), 2u);
    EXPECT_EQ(tray.balloons()[0].text, "正文"_gbk);
    EXPECT_EQ(tray.balloons()[0].icon, win::TrayIcon::BalloonIcon::info);
    tray.click();
    // The click is signalled although the balloon has already been hidden.
    tray.clickBalloon();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(balloonClicks, 1);
}

} // namespace
