/*
 * Turns a game's stored fields into a short list of badges. The play mode is read from free text
 * by scanning its digit runs and then looking for known words, and the press score is halved to a
 * scale of 20. Fields that are absent or out of range add no badge.
 */
#include "ui/detail/GameBadges.h"

#include <QStringView>

namespace GameBadges {

namespace {

constexpr qint64 lowestBadgeScore = 28;
constexpr qint64 highestBadgeScore = 39;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the text holds a whole number of 2 or more, or the number 1.
struct Numbers {
    bool twoOrMore = false;
    bool one = false;
};

Numbers numbersIn(QStringView text)
{
    Numbers found;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        QStringView run = text.mid(i, end - i);
        // Leading zeros are dropped but one digit is kept: "007" becomes "7", and "000" becomes
        // "0", which sets neither flag.
        while (run.size() > 1 && run.front() == QLatin1Char('0'))
            run = run.mid(1);
        // Compared as digits, so no run is too long to read.
        if (run.size() > 1 || run.front() >= QLatin1Char('2'))
            found.twoOrMore = true;
        else if (run.front() == QLatin1Char('1'))
            found.one = true;
        // Scanning goes on after the whole run, so "12" is read once as twelve and not also as 2.
        i = end;
    }
    return found;
}

} // namespace

PlayMode playMode(const std::optional<QString>& modes)
{
    if (!modes)
        return PlayMode::none;
    const QString text = modes->toLower();
    const Numbers numbers = numbersIn(text);
    static const QStringList severalWords{QStringLiteral("multiplayer"), QStringLiteral("multi-player"),
                                          QStringLiteral("co-op"), QStringLiteral("co op"),
                                          QStringLiteral("coop")};
    // Several players is decided before one player because a range such as "1-4" sets both flags.
    if (numbers.twoOrMore)
        return PlayMode::severalPlayers;
    for (const QString& word : severalWords)
        if (text.contains(word))
            return PlayMode::severalPlayers;
    if (numbers.one || text.contains(QStringLiteral("single")))
        return PlayMode::onePlayer;
    return PlayMode::none;
}

std::optional<qint64> pressBadgeScore(const std::optional<qint64>& pressScore)
{
    if (!pressScore || *pressScore < lowestBadgeScore || *pressScore > highestBadgeScore)
        return std::nullopt;
    // Integer division drops the half: 28 gives 14, and both 38 and 39 give 19.
    return *pressScore / 2;
}

QList<Badge> badgesOf(const Game& game)
{
    QList<Badge> badges;
    if (game.completato.value_or(false))
        badges.append({Kind::completed, QStringLiteral("Completed"), {}});
    // A stored 28 gives the asset name "1420" and the text "14/20".
    if (const std::optional<qint64> score = pressBadgeScore(game.famitsuScore))
        badges.append({Kind::pressScore, QString::number(*score) + QStringLiteral("20"),
                       QString::number(*score) + QStringLiteral("/20")});
    switch (playMode(game.modalita)) {
    case PlayMode::severalPlayers:
        badges.append({Kind::severalPlayers, QStringLiteral("12players"), {}});
        break;
    case PlayMode::onePlayer:
        badges.append({Kind::onePlayer, QStringLiteral("1player"), {}});
        break;
    case PlayMode::none:
        break;
    }
    return badges;
}

} // namespace GameBadges
