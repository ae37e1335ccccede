#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// The types the system tiles draw their names in, found one name per event-loop turn. Fitting
// a name the first time loads a font engine for each size it tries (about 2 ms), so a column of
// tiles coming on screen together would hold up its first frame by that much per tile. A tile
// whose type is not known yet draws no name; it is repainted in the turn its type is found.
class TileNameFits : public QObject {
    Q_OBJECT
  public:
    using Fit = std::function<QFont(const QString& name, const QFont& base, qreal width)>;

    explicit TileNameFits(Fit fit, QObject* parent = nullptr);
    // The program's: tiles fit with `ConsoleLogoButton::nameFont`.
    static TileNameFits& shared();

    // The type once found; until then nothing, and `requester` is repainted when it is.
    std::optional<QFont> font(const QString& name, const QFont& base, qreal width, QWidget* requester);
    // Finds the type asked for first; false when none was waiting.
    bool fitNext();
    qsizetype waitingCount() const { return m_waiting.size(); }

  private:
    struct Waiting {
        QString key;
        QString name;
        QFont base;
        qreal width = 0;
        QList<QPointer<QWidget>> requesters;
    };
    static QString keyOf(const QString& name, const QFont& base, qreal width);

    Fit m_fit;
    QHash<QString, QFont> m_found;
    QList<Waiting> m_waiting;
    QTimer m_turn;
};
