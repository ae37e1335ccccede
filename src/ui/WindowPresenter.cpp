/*
 * Runs a window's sheets through one slot and a queue. present() queues a request, showNext()
 * takes the oldest when the slot is free, and open() builds the dialog and fills the slot. When
 * the dialog finishes, finished() empties the slot, runs the sheet's reset and moves on to the
 * next request. The slot is m_current, m_currentItem and m_dialog, which have to change together.
 */
#include "ui/WindowPresenter.h"

#include "core/AppLog.h"

#include <QDialog>

WindowPresenter::WindowPresenter(QWidget* window) : QObject(window), m_window(window) {}

WindowPresenter::~WindowPresenter()
{
    // The dialog may already be gone with the window; the QPointer is then null.
    if (m_dialog)
        discard(m_dialog);
}

void WindowPresenter::registerSheet(const QString& id, Factory make, Reset reset)
{
    // Registering an id again replaces its factory and reset.
    m_sheets.insert(id, Sheet{std::move(make), std::move(reset)});
}

void WindowPresenter::registerSheets(const QList<Row>& rows)
{
    for (const Row& row : rows)
        registerSheet(row.id, row.make, row.reset);
}

QStringList WindowPresenter::queued() const
{
    QStringList ids;
    for (const Request& request : m_queue)
        ids.append(request.id);
    return ids;
}

void WindowPresenter::present(const QString& id, const QVariant& item)
{
    if (!m_sheets.contains(id)) {
        AppLog::ui().error(QStringLiteral("No sheet registered as ") + id);
        return;
    }
    if (m_current == id) {
        if (item == m_currentItem)
            return;
        // Another item for the open sheet: its content is rebuilt for the new item.
        discard(m_dialog);
        // The slot stays taken throughout, so no reset runs, closed() is not emitted and the queue
        // does not advance.
        open(Request{id, item});
        return;
    }
    for (Request& waiting : m_queue) {
        if (waiting.id == id) {
            // The request keeps its place in the queue; only its item changes.
            waiting.item = item;
            return;
        }
    }
    m_queue.append(Request{id, item});
    showNext();
}

void WindowPresenter::dismiss(const QString& id)
{
    if (m_current == id && m_dialog) {
        // done() rather than reject(), which a dialog such as UndismissableDialog overrides to do
        // nothing. It leads to finished() through the dialog's signal.
        m_dialog->done(QDialog::Rejected);
        return;
    }
    m_queue.removeIf([&id](const Request& request) { return request.id == id; });
}

void WindowPresenter::showNext()
{
    if (m_current || m_queue.isEmpty() || !m_window)
        return;
    open(m_queue.takeFirst());
}

void WindowPresenter::open(const Request& request)
{
    // The factory has to return a dialog: the result is used without a null check.
    QDialog* dialog = m_sheets.value(request.id).make(m_window, request.item);
    dialog->setWindowModality(Qt::WindowModal);
    // The slot is filled before the dialog opens, so a present() made from a presented() handler
    // queues behind this sheet.
    m_current = request.id;
    m_currentItem = request.item;
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] { finished(dialog); });
    dialog->open();
    emit presented(request.id);
}

void WindowPresenter::finished(QDialog* dialog)
{
    if (dialog != m_dialog)
        return;
    // A copy, because the slot is emptied before the id is last used.
    const QString id = *m_current;
    discard(dialog);
    // Emptied before the reset and closed() run, so either may call present() and get its sheet
    // opened at once. The showNext() at the end then finds the slot taken and returns.
    m_current.reset();
    m_currentItem = QVariant();
    if (const Sheet sheet = m_sheets.value(id); sheet.reset)
        sheet.reset();
    emit closed(id);
    showNext();
}

void WindowPresenter::discard(QDialog* dialog)
{
    if (!dialog)
        return;
    // Disconnected first, so that hiding the dialog cannot lead back into finished().
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    // Deletion waits for the event loop, since this can run inside the dialog's own finished
    // signal.
    dialog->deleteLater();
    if (dialog == m_dialog)
        m_dialog = nullptr;
}
