#pragma once

#include <QAbstractItemModel>
#include <QListView>
#include <QString>
#include <QWidget>

// Whether the frontend shows a system's games: the list visible with a row at least, and the
// chosen game's information beside it. The frontend comes on screen over a few turns.
inline bool frontendShowsGames(const QWidget& frontend)
{
    const auto* list = frontend.findChild<QListView*>(QStringLiteral("gameList"));
    const auto* info = frontend.findChild<QWidget*>(QStringLiteral("gameInfoPanel"));
    return list && list->isVisible() && list->model() && list->model()->rowCount() >= 1 && info &&
           info->isVisible();
}
