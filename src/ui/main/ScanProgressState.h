#pragma once

#include "core/AppEventBus.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class GameLibraryManager;

// The scan overlay's rules: once on screen it asks the library for a full scan, follows the
// scan's progress events from any poster, and asks to close at the first of a "finished" event,
// the scan's return or Cancel. Cancel never stops the scan: it runs to its end and lands.
class ScanProgressState : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY closeRequested)
  public:
    // What the overlay runs once on screen; the library's full scan when empty.
    using Scan = std::function<QCoro::Task<>()>;

    explicit ScanProgressState(GameLibraryManager& library, Scan scan = {}, QObject* parent = nullptr);
    ~ScanProgressState() override;

    double progress() const { return m_progress; }
    const QString& statusMessage() const { return m_statusMessage; }
    bool isPresented() const { return m_isPresented; }

    // The overlay came on screen: observe the progress events, then start the scan.
    void start();
    // The overlay went: stop observing.
    void stop();
    void cancel() { close(); }
    // One progress event; entries missing or of another type are left alone.
    void apply(const QVariantMap& payload);

  signals:
    void progressChanged(double progress);
    void statusMessageChanged(const QString& message);
    void closeRequested();

  private:
    QCoro::Task<> runScan();
    void close();

    GameLibraryManager& m_library;
    Scan m_scan;
    double m_progress = 0;
    QString m_statusMessage = QStringLiteral("Inizializzazione...");
    bool m_isPresented = true;
    ObservationToken m_progressObserver;
};
