#include "platform/win/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Timer, FiresEveryIntervalWhileEnabled) {
    win::ManualClock clock;
    win::Timer t(&clock);
    std::vector<std::int64_t> fired;
    t.setInterval(300);
    t.setOnTimer([&] { fired.push_back(clock.nowMs()); });
    clock.advance(1000);
    EXPECT_EQ(fired, (std::vector<std::int64_t>{300, 600, 900}));
    t.setEnabled(false);
    clock.advance(1000);
    EXPECT_EQ(fired.size(), 3u);
}

TEST(Timer, OneManualClockMovesTimersAndDates) {
    win::ManualClock clock({2011, 2, 3, 23, 59, 58});
    text::setClock(&clock);
    win::Timer t(&clock);
    std::vector<std::string> seen;
    t.setInterval(1500);
    t.setOnTimer([&] { seen.push_back(text::now().text()); });
    clock.advance(3000);
    clock.sleepMs(500); // a sleep moves the date on and fires nothing
    EXPECT_EQ(seen, (std::vector<std::string>{"2011-02-03 23:59:59", "2011-02-04 00:00:01"}));
    EXPECT_EQ(text::now().text(), "2011-02-04 00:00:01");
    clock.set({2012, 1, 1}); // a new date; the countdown goes on from where it was
    clock.advance(1000);
    EXPECT_EQ(seen.back(), "2012-01-01 00:00:01");
    text::setClock(nullptr);
}

TEST(Timer, RestartsOnlyWhenAValueChanges) {
    win::ManualClock clock;
    win::Timer t(&clock);
    int n = 0;
    t.setInterval(800);
    t.setOnTimer([&] { ++n; });
    clock.advance(500);
    t.setEnabled(true); // the same value: the countdown goes on
    t.setInterval(800);
    clock.advance(300);
    EXPECT_EQ(n, 1);
    clock.advance(500);
    t.setEnabled(false); // off and on renews the countdown
    t.setEnabled(true);
    clock.advance(799);
    EXPECT_EQ(n, 1);
    clock.advance(1);
    EXPECT_EQ(n, 2);
    clock.advance(400);
    t.setInterval(100); // a new interval counts from now
    clock.advance(100);
    EXPECT_EQ(n, 3);
}

TEST(Timer, DoesNotRunWithoutIntervalOrHandlerAndSurvivesItsHandler) {
    win::ManualClock clock;
    win::Timer t(&clock);
    EXPECT_FALSE(t.running()); // no handler yet
    int n = 0;
    t.setInterval(0);
    t.setOnTimer([&] { ++n; });
    clock.advance(5000);
    EXPECT_EQ(n, 0);

    // A one-shot: the handler switches its own timer off; another starts a second one.
    win::Timer a(&clock), b(&clock);
    b.setEnabled(false);
    b.setInterval(50);
    std::vector<char> order;
    a.setInterval(100);
    a.setOnTimer([&] {
        order.push_back('a');
        a.setEnabled(false);
        b.setEnabled(true);
    });
    b.setOnTimer([&] {
        order.push_back('b');
        b.setEnabled(false);
    });
    clock.advance(1000);
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    EXPECT_EQ(clock.nextDueIn(), -1);
}

TEST(Timer, FreedInsideAnotherHandlerNeverFires) {
    win::ManualClock clock;
    auto victim = std::make_unique<win::Timer>(&clock);
    win::Timer killer(&clock);
    int victimFired = 0;
    victim->setInterval(100);
    victim->setOnTimer([&] { ++victimFired; });
    killer.setInterval(100);
    killer.setOnTimer([&] { victim.reset(); });
    // Both fall due at 100; the killer was scheduled later, so the victim fires once.
    clock.advance(250);
    EXPECT_EQ(victimFired, 1);
    EXPECT_EQ(victim, nullptr);
}

} // namespace
