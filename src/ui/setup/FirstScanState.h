#pragma once

#include "core/AppEventBus.h"
#include "core/SetAndEmit.h"
#include "ui/setup/FlowDelay.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class GameLibraryManager;
class LocalizationManager;

// The first scan of a newly chosen ROM root: runs one full scan (after any that runs), follows
// its progress, closes half a second after it produced games and otherwise shows why it stopped.
class FirstScanState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int dotCount READ dotCount NOTIFY changed)
    Q_PROPERTY(double scanProgress READ scanProgress NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY changed)
  public:
    inline static const QString noGamesError =
        QStringLiteral("No games found. Please check your ROM folder configuration.");

    FirstScanState(GameLibraryManager& library, LocalizationManager& localization,
                   FlowDelay delay = realFlowDelay(), QObject* parent = nullptr);

    int dotCount() const { return m_dotCount; }
    double scanProgress() const { return m_scanProgress; }
    const std::optional<QString>& scanError() const { return m_scanError; }
    // The error's title, else the last progress message, else the text of "first_launch_working".
    QString statusMessage() const;
    bool isPresented() const { return m_isPresented; }

    // On screen: the dots run, progress is followed and the scan starts. Resolves when the scan
    // has been judged.
    QCoro::Task<> start();
    // Off screen: the dots and the progress observation stop; the scan runs on.
    void stop();
    void close();
    void apply(const QVariantMap& payload);

  signals:
    void changed();
    void closed();

  private:
    template <typename T> void set(T& member, const T& value)
    {
        SetAndEmit::assign(member, value, this, &FirstScanState::changed);
    }

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    FlowDelay m_delay;
    QTimer m_dots;
    int m_dotCount = 0;
    std::optional<QString> m_scanError;
    double m_scanProgress = 0;
    QString m_scanMessage;
    bool m_isPresented = true;
    ObservationToken m_progressObserver;
};
