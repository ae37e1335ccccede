#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The folder-access check's progress and outcome: the last status report, the fraction done and,
// once complete, one row per key in key order. The texts are the check's own fixed Italian texts.
class BookmarkRepairState : public QObject {
    Q_OBJECT
  public:
    struct Row {
        QString key;
        bool reachable = false;

        bool operator==(const Row&) const = default;
    };

    static inline const QString startingText = QStringLiteral("Inizializzazione...");
    static inline const QString runningTitle = QStringLiteral("Riparazione Bookmark in corso");
    static inline const QString completeTitle = QStringLiteral("Riparazione Completata");
    static inline const QString closeText = QStringLiteral("Chiudi");

    explicit BookmarkRepairState(QObject* parent = nullptr);

    double progress() const { return m_progress; }
    const QString& statusMessage() const { return m_statusMessage; }
    bool isComplete() const { return m_complete; }
    // Sorted by key.
    const QList<Row>& rows() const { return m_rows; }
    const QString& title() const { return m_complete ? completeTitle : runningTitle; }
    QString symbol() const;

    // A report of the check: its text, then its fraction.
    void report(const QString& message, double fraction);
    void complete(const QHash<QString, bool>& results);

  signals:
    void changed();

  private:
    double m_progress = 0;
    QString m_statusMessage = startingText;
    bool m_complete = false;
    QList<Row> m_rows;
};
