#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

// Play and pause for a media player from any thread: at once on the GUI thread, otherwise queued
// to it, where a player deleted in the meantime is left alone (the queued call holds only a
// guarded pointer, never the player itself).
namespace MediaPlayback {

template <class Player> void send(Player* player, void (Player::*command)())
{
    if (!player)
        return;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        (player->*command)();
        return;
    }
    QPointer<Player> guarded(player);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guarded, command] {
            if (guarded)
                (guarded.data()->*command)();
        },
        Qt::QueuedConnection);
}

template <class Player> void safePlay(Player* player)
{
    send(player, &Player::play);
}

template <class Player> void safePause(Player* player)
{
    send(player, &Player::pause);
}

} // namespace MediaPlayback
