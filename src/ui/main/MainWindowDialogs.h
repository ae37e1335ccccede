#pragma once

#include "library/LibraryDocumentFailure.h"
#include "ui/main/MainWindowAlert.h"
#include "ui/main/MainWindowState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class FileSystem;
class LocalizationManager;
class QDialog;
class QWidget;
class WindowPresenter;
struct AppContext;

// Registers the main window's alerts and its two library file panels on the window's presenter
// (the sheet table's rows for every flag and message name them), and carries out what they
// confirm: the statistics resets, the library's export and import. The exports and imports run
// here, so they outlive their panels.
class MainWindowDialogs : public QObject {
    Q_OBJECT
  public:
    // What the dialogs work with; tests replace parts.
    struct Services {
        // Where exports are written and imports read; the local disk when null.
        FileSystem* files = nullptr;
        // Asks for the OpenBOR engine over `window` and remembers it.
        std::function<void(QWidget* window)> locateOpenBOR;
    };

    static QString sheetId(MainWindowState::Dialog dialog);
    static QString sheetId(MainWindowState::Message message);

    MainWindowDialogs(AppContext& context, MainWindowState& state, WindowPresenter& presenter,
                      QObject* parent = nullptr);
    ~MainWindowDialogs() override;

    Services& services() { return m_services; }

    // Exports and imports started and not yet ended.
    int transfersRunning() const { return m_transfersRunning; }

    // The export of `games` to `path`; a failure is logged and shown.
    QCoro::Task<> exportLibrary(QList<Game> games, QString path);
    // The import of the document at `path` in place of the library; a failure leaves the
    // library as it was, and is logged and shown.
    QCoro::Task<> importLibrary(QString path);

    // What the user is shown of a failed export to, or import from, `path`: what is wrong in the
    // current language, then the system's or parser's own words.
    static QString failureText(const LibraryDocumentFailure& failure, const QString& path,
                               const LocalizationManager& texts);

  signals:
    void transferEnded();

  private:
    QDialog* makeAlert(QWidget* window, const MainWindowAlert& alert);
    QDialog* makeExporter(QWidget* window);
    QDialog* makeImporter(QWidget* window);
    void act(MainWindowAlert::Action action, QWidget* window);
    FileSystem& files() const;
    void transferFailed(MainWindowState::Message message, const QString& logLine,
                        const LibraryDocumentFailure& failure, const QString& path);

    AppContext& m_context;
    MainWindowState& m_state;
    Services m_services;
    int m_transfersRunning = 0;
};
