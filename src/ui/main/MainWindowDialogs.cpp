/*
 * Builds the dialogs behind the state's flags and messages and carries out what the user confirms
 * in them. The constructor registers one factory per flag and message; the presenter calls it when
 * a sheet is to open. An alert hands its chosen action to act(), while a file panel starts an
 * export or import when it is accepted. Those transfers are coroutines that leave the file work to
 * a worker thread and come back to report. A failure is set as a message on the state, which opens
 * another of the alerts registered here.
 */
#include "ui/main/MainWindowDialogs.h"

#include "core/AppLog.h"
#include "core/LocalizationManager.h"
#include "library/FutureResult.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryDocument.h"
#include "platform/LocalFileSystem.h"
#include "ui/AppContext.h"
#include "ui/WindowPresenter.h"
#include "ui/main/AlertBox.h"
#include "ui/main/QtExecutablePrompt.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;

// Works for enums known to Qt's meta-object system. A value without a key gives a null string,
// which would be no usable sheet id.
template <typename Enum> QString keyOf(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// Reads the values from the meta-object, so a newly declared flag or message is registered without
// a change to the constructor.
template <typename Enum> QList<Enum> valuesOf()
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    QList<Enum> values;
    for (int index = 0; index < meta.keyCount(); ++index)
        values.append(Enum(meta.value(index)));
    return values;
}

// The window is the panel's parent and so deletes it at the latest with itself. The default suffix
// completes a name typed without one: "games" becomes "games.json".
QFileDialog* makePanel(QWidget* window, const QString& name, const QString& title, const QString& filter)
{
    auto* panel = new QFileDialog(window, title);
    panel->setObjectName(name);
    panel->setNameFilter(filter);
    panel->setDefaultSuffix(QStringLiteral("json"));
    return panel;
}

} // namespace

// The enumerator's own name is the id. Flags and messages share the presenter's one set of ids, so
// a name must not occur in both enums. MainWindowSheets::rows() takes its ids from here too, which
// keeps the table and the registrations in step.
QString MainWindowDialogs::sheetId(Dialog dialog)
{
    return keyOf(dialog);
}

QString MainWindowDialogs::sheetId(Message message)
{
    return keyOf(message);
}

// The factories registered here hold this object by pointer, so it has to be alive whenever the
// presenter calls one of them.
MainWindowDialogs::MainWindowDialogs(AppContext& context, MainWindowState& state, WindowPresenter& presenter,
                                     QObject* parent)
    : QObject(parent), m_context(context), m_state(state)
{
    // The default prompt; a caller can replace it through services() before it is used.
    m_services.locateOpenBOR = [](QWidget* window) {
        QtExecutablePrompt prompt(window);
        OpenBORLauncher::promptForExecutableLocation(prompt);
    };
    for (const Dialog dialog : valuesOf<Dialog>()) {
        WindowPresenter::Factory make;
        if (dialog == Dialog::backupExporter)
            make = [this](QWidget* window, const QVariant&) { return makeExporter(window); };
        else if (dialog == Dialog::backupImporter)
            make = [this](QWidget* window, const QVariant&) { return makeImporter(window); };
        else
            make = [this, dialog](QWidget* window, const QVariant&) {
                // The count is taken when the confirmation opens, as its reset finds the games.
                const qsizetype underTenMinutes =
                    dialog == Dialog::resetStatsUnderTenMinutesConfirmation
                        ? MainWindowAlert::gamesUnderTenMinutesPlayed(m_context.library.games())
                        : 0;
                // The dereference relies on the two branches above: backupExporter and
                // backupImporter are the flags for which of() gives nothing, and they never get
                // here. A new flag without an alert needs its own branch.
                return makeAlert(window,
                                 *MainWindowAlert::of(dialog, m_context.localization, underTenMinutes));
            };
        presenter.registerSheet(sheetId(dialog), std::move(make), {});
    }
    for (const Message message : valuesOf<Message>())
        presenter.registerSheet(sheetId(message),
                                [this, message](QWidget* window, const QVariant& item) {
                                    // An invalid item means that no text came along. It is passed
                                    // on as absent, not as an empty string made from the variant,
                                    // and MainWindowAlert then picks the fallback.
                                    const std::optional<QString> text =
                                        item.isValid() ? std::optional(item.toString()) : std::nullopt;
                                    return makeAlert(
                                        window, MainWindowAlert::of(message, text, m_context.localization));
                                },
                                {});
}

MainWindowDialogs::~MainWindowDialogs() = default;

// The window is held by a guarded pointer because the callback runs later, when a button is
// pressed; a window gone by then reads as null.
QDialog* MainWindowDialogs::makeAlert(QWidget* window, const MainWindowAlert& alert)
{
    QPointer<QWidget> over(window);
    return new AlertBox(
        alert, [this, over](MainWindowAlert::Action action) { act(action, over); }, window);
}

// Runs the action of the pressed button. The resets are started and not waited for, so the alert
// can close while the library is still working.
void MainWindowDialogs::act(MainWindowAlert::Action action, QWidget* window)
{
    switch (action) {
    case MainWindowAlert::Action::close:
        break;
    // This object is the timer's context, so the call is dropped if it is destroyed before the
    // next turn of the event loop. The window is guarded separately and may be null when the
    // prompt is asked for.
    case MainWindowAlert::Action::locateOpenBOR:
        // The alert closes first; the picker then opens over the window.
        QTimer::singleShot(0, this, [this, over = QPointer<QWidget>(window)] {
            // A replaced service may be an empty function, and calling that would throw.
            if (m_services.locateOpenBOR)
                m_services.locateOpenBOR(over);
        });
        break;
    case MainWindowAlert::Action::resetAllStats: {
        QCoro::Task<> resetting = m_context.library.resetAllStats();
        Q_UNUSED(resetting); // runs to its end on its own
        break;
    }
    case MainWindowAlert::Action::resetStatsUnderTenMinutes: {
        // The limit handed over is the constant the confirmation's count compares with, so the
        // number shown and the reset use the same 600 s.
        QCoro::Task<qint64> resetting = m_context.library.resetStats(MainWindowAlert::tenMinutes);
        Q_UNUSED(resetting); // runs to its end on its own
        break;
    }
    }
}

// Builds the save panel. The list of games is captured by the finished handler, so changes made to
// the library while the panel is open do not reach the exported file.
QDialog* MainWindowDialogs::makeExporter(QWidget* window)
{
    const LocalizationManager& texts = m_context.localization;
    QFileDialog* panel = makePanel(window, QStringLiteral("backupExporter"),
                                   texts.localized(QStringLiteral("library_export_panel_title")),
                                   texts.localized(QStringLiteral("library_json_filter")));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // Proposed in the user's documents, or the home folder without them.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location may be unknown or not exist on disk, so it is used only if it is a
    // folder now.
    panel->setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    panel->selectFile(LibraryDocument::defaultFileName());
    // The games as they are when the panel opens.
    connect(panel, &QDialog::finished, this, [this, panel, games = m_context.library.games()](int result) {
        // A cancelled panel also ends with finished, so the result is checked before a file is
        // taken.
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        // The path is copied into the coroutine, which goes on after the panel and its list of
        // selected files are gone.
        QCoro::Task<> exporting = exportLibrary(games, panel->selectedFiles().constFirst());
        Q_UNUSED(exporting); // runs to its end on its own
    });
    return panel;
}

// Builds the open panel, which accepts one existing file. The import starts when the panel has
// finished, as the export does.
QDialog* MainWindowDialogs::makeImporter(QWidget* window)
{
    const LocalizationManager& texts = m_context.localization;
    QFileDialog* panel = makePanel(window, QStringLiteral("backupImporter"),
                                   texts.localized(QStringLiteral("library_import_panel_title")),
                                   texts.localized(QStringLiteral("library_json_filter")));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        QCoro::Task<> importing = importLibrary(panel->selectedFiles().constFirst());
        Q_UNUSED(importing); // runs to its end on its own
    });
    return panel;
}

// Asked at the start of each transfer, so a replaced file system takes effect with the next one.
// It is handed to the worker by pointer and must live until that worker ends.
FileSystem& MainWindowDialogs::files() const
{
    return m_services.files ? *m_services.files : LocalFileSystem::shared();
}

// Both parameters are taken by value because the coroutine outlives its caller's arguments. The
// count of running transfers goes up before the first wait and down after the outcome is reported.
QCoro::Task<> MainWindowDialogs::exportLibrary(QList<Game> games, QString path)
{
    // This object may be destroyed while the worker runs. The guarded pointer is tested after the
    // wait, before a member is touched.
    QPointer<MainWindowDialogs> self(this);
    ++m_transfersRunning;
    // Looked up before the worker starts, so the code on the other thread does not use this object
    // at all.
    FileSystem* target = &files();
    // Encoding 50,000 games and writing them takes longer than a frame.
    QCoro::Task<std::optional<LibraryDocumentFailure>> writing = FutureResult::take(QtConcurrent::run(
        [games = std::move(games), path, target] { return LibraryDocument::write(games, path, *target); }));
    // Waits without blocking the event loop. The worker owns the games and has its own copy of the
    // path, since the path is needed again for the report below.
    const std::optional<LibraryDocumentFailure> failure = co_await std::move(writing);
    if (!self)
        co_return;
    if (failure)
        transferFailed(Message::libraryExportFailed, QStringLiteral("Library export failed: "), *failure,
                       path);
    else
        consoleLine(QStringLiteral("✅ Library exported to: ") + QUrl::fromLocalFile(path).toString());
    // The count goes down before the signal, so a listener that asks transfersRunning() no longer
    // finds this transfer in it.
    --m_transfersRunning;
    emit transferEnded();
}

// Ends in one of three ways: a file that could not be read, a readable file without games, or a
// replaced library. The first two leave before the library is touched and show a message; all
// three then lower the count and emit transferEnded.
QCoro::Task<> MainWindowDialogs::importLibrary(QString path)
{
    QPointer<MainWindowDialogs> self(this);
    ++m_transfersRunning;
    const FileSystem* source = &files();
    QCoro::Task<std::variant<QList<Game>, LibraryDocumentFailure>> reading = FutureResult::take(
        QtConcurrent::run([path, source] { return LibraryDocument::read(path, *source); }));
    std::variant<QList<Game>, LibraryDocumentFailure> read = co_await std::move(reading);
    if (!self)
        co_return;
    const QString logLine = QStringLiteral("Library import error: ");
    if (const auto* failure = std::get_if<LibraryDocumentFailure>(&read)) {
        transferFailed(Message::libraryImportFailed, logLine, *failure, path);
    } else if (std::get<QList<Game>>(read).isEmpty()) {
        // The save guard would keep the old file while the window showed no games.
        const QString empty = m_context.localization.localized(QStringLiteral("library_import_empty"));
        AppLog::ui().error(logLine + empty);
        m_state.setMessage(Message::libraryImportFailed, empty);
    } else {
        // Moves the list out of the variant, so a large library is not copied a second time.
        const QList<Game> games = std::get<QList<Game>>(std::move(read));
        const qsizetype count = games.size();
        // The function ignores the games it is given and returns the imported ones, which makes
        // this a full replacement and not a merge. It captures its own list because this coroutine
        // still needs the games for the favorites.
        QCoro::Task<quint64> replacing =
            m_context.library.replaceAllAsync([games](const QList<Game>&) { return games; });
        co_await std::move(replacing);
        // The second wait is another chance for this object to go, so the guard is tested again.
        if (!self)
            co_return;
        // Or the next scan would take the shared favorites back.
        m_context.library.shareFavorites(games);
        consoleLine(QStringLiteral("✅ Library imported successfully (%1 games)").arg(count));
    }
    --m_transfersRunning;
    emit transferEnded();
}

// Picks the sentence by the kind of failure and fills in the one detail that kind carries: the
// name's bytes, the path, the line or the record. The other kinds need no argument.
QString MainWindowDialogs::failureText(const LibraryDocumentFailure& failure, const QString& path,
                                       const LocalizationManager& texts)
{
    using Kind = LibraryDocumentFailure::Kind;
    QString text;
    switch (failure.kind) {
    case Kind::nameHasNul:
        text = texts.localized(QStringLiteral("file_name_nul"));
        break;
    case Kind::nameTooLong:
        text = texts.localized(QStringLiteral("file_name_too_long"), {failure.nameBytes});
        break;
    case Kind::notAFile:
        text = texts.localized(QStringLiteral("library_export_not_a_file"), {path});
        break;
    case Kind::cannotWrite:
        text = texts.localized(QStringLiteral("library_export_write_failed"));
        break;
    case Kind::cannotRead:
        text = texts.localized(QStringLiteral("library_import_unreadable"));
        break;
    case Kind::blank:
        text = texts.localized(QStringLiteral("library_import_blank"));
        break;
    case Kind::damaged:
        text = texts.localized(QStringLiteral("library_import_damaged"), {failure.line});
        break;
    case Kind::notALibrary:
        text = texts.localized(QStringLiteral("library_import_not_library"));
        break;
    case Kind::badRecord:
        text = texts.localized(QStringLiteral("library_import_bad_record"), {failure.record});
        break;
    }
    // The technical words follow after a blank line, so the translated sentence stays first and
    // can be read on its own.
    if (!failure.detail.isEmpty())
        text += QStringLiteral("\n\n") + failure.detail;
    return text;
}

// Logs the failure and sets the same failure as a message on the state. The message's change opens
// the alert through the sheet table, so no dialog is made here.
void MainWindowDialogs::transferFailed(Message message, const QString& logLine,
                                       const LibraryDocumentFailure& failure, const QString& path)
{
    const QString shown = failureText(failure, path, m_context.localization);
    // The log keeps the system's or parser's own words where there are some.
    AppLog::ui().error(logLine + (failure.detail.isEmpty() ? shown : failure.detail));
    m_state.setMessage(message, shown);
}
