/*
 * Runs the bookmark check on a thread pool and shows its progress, then its results. The
 * constructor builds the widgets, shows the initial state and starts run, which hands the keys to
 * a worker. Reports and the final results go into the BookmarkRepairState, whose changed signal
 * makes showState refresh the widgets. The state's isComplete also decides whether reject and
 * closeEvent let the sheet close.
 */
#include "ui/settings/BookmarkRepairSheet.h"

#include "core/SecurityScopedBookmarkManager.h"
#include "ui/Icons.h"
#include "ui/TextStyle.h"
#include "ui/settings/BookmarkRepairState.h"

#include <QCloseEvent>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QColor blue(0x0a, 0x84, 0xff);
const QColor green(0x30, 0xd1, 0x58);
const QColor red(0xff, 0x45, 0x3a);

} // namespace

// The state object is a child of the sheet and is deleted with it, which is what the QPointer in
// run relies on.
BookmarkRepairSheet::BookmarkRepairSheet(QStringList keys, QWidget* parent, QThreadPool* pool)
    : UndismissableDialog(parent), m_keys(std::move(keys)), m_pool(pool),
      m_state(new BookmarkRepairState(this))
{
    setObjectName(QStringLiteral("bookmarkRepair"));
    setFixedSize(sheetWidth, runningHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignHCenter);

    m_symbol = new QLabel;
    m_symbol->setObjectName(QStringLiteral("bookmarkRepairSymbol"));
    m_symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_symbol);

    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("bookmarkRepairTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = TextStyle::font(TextStyle::Style::title, m_title->font());
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("bookmarkRepairStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    // The fixed height keeps the widgets below in place whether a message is short or long.
    m_status->setFixedHeight(40);
    // A disabled label is drawn in the palette's dimmed text colour.
    m_status->setEnabled(false);
    layout->addWidget(m_status);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("bookmarkRepairProgress"));
    // The bar takes whole numbers, so the fraction is shown in thousandths; showState scales by
    // the same 1000.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(300);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("bookmarkRepairResults"));
    m_results->setMaximumWidth(350);
    m_rows = new QVBoxLayout(m_results);
    m_rows->setSpacing(8);
    layout->addWidget(m_results, 0, Qt::AlignHCenter);

    m_close = new QPushButton(BookmarkRepairState::closeText);
    m_close->setObjectName(QStringLiteral("bookmarkRepairClose"));
    m_close->setDefault(true);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // This goes to accept, which the override of reject does not hold back; the button stays
    // hidden until the check is complete.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_state, &BookmarkRepairState::changed, this, &BookmarkRepairSheet::showState);
    // The first state is shown before the check starts. run returns here at its co_await, so the
    // constructor does not wait for the check.
    showState();
    run();
}

void BookmarkRepairSheet::reject()
{
    // Escape ends in reject, so without this test it would close the sheet in the middle of a
    // check.
    if (m_state->isComplete())
        QDialog::reject();
}

void BookmarkRepairSheet::closeEvent(QCloseEvent* event)
{
    if (m_state->isComplete())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

QCoro::Task<> BookmarkRepairSheet::run()
{
    QPointer<BookmarkRepairState> state(m_state);
    // Reports reach the state on the GUI thread; a report after the sheet is gone is dropped.
    const auto handler = [state](const QString& message, double fraction) {
        QMetaObject::invokeMethod(
            state.data(),
            [state, message, fraction] {
                if (state)
                    state->report(message, fraction);
            },
            Qt::QueuedConnection);
    };
    // The worker gets its own copy of the keys and does not touch the sheet, which may be deleted
    // while the check runs.
    const QFuture<QHash<QString, bool>> check = QtConcurrent::run(m_pool, [keys = m_keys, handler] {
        return SecurityScopedBookmarkManager::verifyAndRepairBookmarks(keys, handler);
    });
    const QHash<QString, bool> results = co_await check;
    // The sheet may have gone during the wait, so after it only the local QPointer is used and no
    // member.
    if (state)
        state->complete(results);
}

void BookmarkRepairSheet::showState()
{
    const BookmarkRepairState& s = *m_state;
    const bool complete = s.isComplete();
    m_symbol->setPixmap(Icons::symbol(s.symbol(), complete ? green : blue).pixmap(50, 50));
    m_title->setText(s.title());
    setWindowTitle(s.title());
    m_status->setText(s.statusMessage());
    // A fraction of 0.25 sets the bar to 250.
    m_progress->setValue(qRound(s.progress() * 1000));
    m_results->setVisible(complete);
    m_close->setVisible(complete);
    setFixedSize(sheetWidth, complete ? completeHeight : runningHeight);
    // Rows are built once, on the first change after completion; a later change finds them in the
    // layout and adds no duplicates.
    if (!complete || m_rows->count() > 0)
        return;
    for (const BookmarkRepairState::Row& row : s.rows()) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("bookmarkRepairRow"));
        // The outcome is kept as a dynamic property, which property() and style sheet selectors
        // can read.
        line->setProperty("reachable", row.reachable);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* mark = new QLabel;
        mark->setPixmap(Icons::symbol(row.reachable ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("xmark.circle.fill"),
                                      row.reachable ? green : red)
                            .pixmap(18, 18));
        auto* key = new QLabel(row.key);
        key->setObjectName(QStringLiteral("bookmarkRepairKey"));
        // Plain text keeps a key that contains markup characters from being rendered as rich text.
        key->setTextFormat(Qt::PlainText);
        h->addWidget(mark);
        h->addWidget(key);
        h->addStretch(1);
        m_rows->addWidget(line);
    }
}
