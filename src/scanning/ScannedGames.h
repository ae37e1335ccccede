#pragma once

#include "core/Game.h"

#include <QList>

#include <deque>
#include <iterator>
#include <memory>
#include <vector>

// The games of a scan, in the scan's order. A game taken over from the library is not copied:
// it points into the library list the scan was given, which must outlive this. The games made
// by the scan are held here. Copies share them.
class ScannedGames {
  public:
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Game;
        using difference_type = std::ptrdiff_t;
        using pointer = const Game*;
        using reference = const Game&;

        Iterator() = default;
        explicit Iterator(std::vector<const Game*>::const_iterator at) : m_at(at) {}
        const Game& operator*() const { return **m_at; }
        const Game* operator->() const { return *m_at; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

      private:
        std::vector<const Game*>::const_iterator m_at;
    };

    ScannedGames() = default;
    // Games of its own, in this order.
    ScannedGames(QList<Game> games);

    // A game of the library, in place.
    void appendKnown(const Game& game);
    // A game made by the scan, held here.
    void appendMade(Game game);
    // Keeps the games at `positions` (each once), in that order.
    void reorder(const std::vector<qsizetype>& positions);

    qsizetype size() const { return qsizetype(m_games.size()); }
    bool isEmpty() const { return m_games.empty(); }
    const Game& operator[](qsizetype i) const { return *m_games[std::size_t(i)]; }
    Iterator begin() const { return Iterator(m_games.cbegin()); }
    Iterator end() const { return Iterator(m_games.cend()); }

    // The i-th game for keeps: moved out when it is held here and by no copy, else copied. It is
    // unspecified afterwards. Games at different places may be taken on several threads at once.
    Game take(qsizetype i);
    // Every game, copied.
    QList<Game> toList() const;

  private:
    std::vector<const Game*> m_games;
    std::vector<bool> m_made; // per game: held in m_madeGames
    std::shared_ptr<std::deque<Game>> m_madeGames = std::make_shared<std::deque<Game>>();
};
