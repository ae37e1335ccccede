/*
 * Checks the list of event names and the delivery rules of the event bus. Handlers run only while
 * their token is held: post() from the observing thread calls them before it returns, while
 * postQueued() and posts from another thread need the event loop to run first. The tests therefore
 * record what handlers receive and compare it before and after the loop has run.
 */
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QThread>

TEST(AppEvents, NamesEqualTheirMembersAndAreTwentySeven)
{
    EXPECT_EQ(AppEvent::allNames().size(), 27);
    EXPECT_EQ(AppEvent::launchGame, QStringLiteral("launchGame"));
    EXPECT_EQ(AppEvent::allNames().front(), QStringLiteral("showGameManager"));
    EXPECT_EQ(AppEvent::allNames().back(), QStringLiteral("romRootDidChange"));
}

TEST(AppEventBus, DeliversInPostingOrderAndStopsWithTheToken)
{
    QStringList seen;
    auto token = AppEventBus::observe(QStringLiteral("testEvent"), [&](const QVariantMap& p) {
        seen << p.value(QStringLiteral("n")).toString();
    });
    AppEventBus::post(QStringLiteral("testEvent"), {{QStringLiteral("n"), QStringLiteral("1")}});
    AppEventBus::postQueued(QStringLiteral("testEvent"), {{QStringLiteral("n"), QStringLiteral("2")}});
    AppEventBus::postQueued(QStringLiteral("testEvent"), {{QStringLiteral("n"), QStringLiteral("3")}});
    EXPECT_EQ(seen, QStringList{QStringLiteral("1")}); // queued ones wait for the loop
    drainEvents();
    EXPECT_EQ(seen, (QStringList{"1", "2", "3"}));
    // Giving up the token ends the observation, so the post that follows must leave the count at
    // 3.
    token.reset();
    AppEventBus::post(QStringLiteral("testEvent"));
    EXPECT_EQ(seen.size(), 3);
}

TEST(AppEventBus, PostFromAnotherThreadRunsOnTheGuiThreadInOrder)
{
    QList<int> order;
    bool onGuiThread = true;
    QThread* gui = QThread::currentThread();
    auto token = AppEventBus::observe(QStringLiteral("threadEvent"), [&](const QVariantMap& p) {
        // The flag is and-ed with its old value, so a single call on a wrong thread keeps it false
        // to the end.
        onGuiThread = onGuiThread && QThread::currentThread() == gui;
        order << p.value(QStringLiteral("i")).toInt();
    });
    QThread* worker = QThread::create([] {
        for (int i = 0; i < 50; ++i)
            AppEventBus::post(QStringLiteral("threadEvent"), {{QStringLiteral("i"), i}});
    });
    worker->start();
    // Blocks this thread without running its event loop, so the 50 deliveries are still to come
    // when the worker ends.
    worker->wait();
    delete worker;
    ASSERT_TRUE(processEventsUntil([&] { return order.size() >= 50; }));
    EXPECT_TRUE(onGuiThread);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(AppEventBus, ObserverRemovedByAnEarlierHandlerIsNotCalled)
{
    int secondCalls = 0;
    ObservationToken second;
    // This observer is registered before the second one, so its handler runs first in the same
    // post and removes the other before its turn.
    auto first =
        AppEventBus::observe(QStringLiteral("removeEvent"), [&](const QVariantMap&) { second.reset(); });
    second = AppEventBus::observe(QStringLiteral("removeEvent"), [&](const QVariantMap&) { ++secondCalls; });
    AppEventBus::post(QStringLiteral("removeEvent"));
    EXPECT_EQ(secondCalls, 0);
}
