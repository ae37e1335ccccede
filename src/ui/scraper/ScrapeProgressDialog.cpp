/*
 * Shows a scrape run in a dialog that keeps no progress figures of its own: the show methods read
 * the view model again when its signals arrive. The constructor builds the widgets, connects them
 * and then calls the show methods once, in that order because the later steps use what the earlier
 * ones made. Requests go the other way, as calls on the view model to cancel, dismiss an alert or
 * search by hand, and its signals bring the outcome back to the screen. The view model is not
 * owned, so its pointer is tested before use and the dialog closes when the model is destroyed.
 */
#include "ui/scraper/ScrapeProgressDialog.h"

#include "scraper/ScreenScraperViewModel.h"
#include "ui/AlertFit.h"
#include "ui/Icons.h"
#include "ui/PlainLabel.h"
#include "ui/scraper/ManualSearchDialog.h"
#include "ui/scraper/ScrapeProgressDelegate.h"
#include "ui/scraper/ScrapeProgressListView.h"
#include "ui/scraper/ScrapeProgressRowModel.h"
#include "ui/scraper/ScrapeProgressRules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using ScrapeProgressRules::Tint;

void tint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A number over its label, in the counter's colour.
QWidget* counter(QLabel*& number, const QString& name, Tint colour, const char* objectName)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    number = plainLabel(QStringLiteral("0"), 1.5, true);
    number->setObjectName(QString::fromLatin1(objectName));
    tint(number, ScrapeProgressRules::colour(colour));
    layout->addWidget(number, 0, Qt::AlignHCenter);
    layout->addWidget(plainLabel(name, 0.85, false, true), 0, Qt::AlignHCenter);
    return box;
}

} // namespace

ScrapeProgressDialog::ScrapeProgressDialog(ScreenScraperViewModel& model,
                                           const LocalizationManager& localization, QWidget* parent)
    : QDialog(parent), m_model(&model)
{
    setObjectName(QStringLiteral("scrapeProgressSheet"));
    setWindowTitle(QStringLiteral("Download Progress"));
    setMinimumSize(minimumWidth, minimumHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    m_initializing = plainLabel(QStringLiteral("Initializing..."), 1.0, false, true);
    m_initializing->setObjectName(QStringLiteral("scrapeProgressInitializing"));
    layout->addWidget(m_initializing, 0, Qt::AlignHCenter);
    layout->addWidget(makeOverall());
    layout->addWidget(makeList(model, localization), 1);
    // The spacer has the same stretch as the list and takes its place while there are no rows,
    // which keeps the footer at the bottom.
    m_spacer = new QWidget;
    layout->addWidget(m_spacer, 1);
    layout->addLayout(makeFooterButtons());

    connectControls();
    connectModel(model);

    // Signals report only changes, so a dialog opened in the middle of a run has to fetch the
    // present state itself.
    showOverall();
    showRows();
    showButtons();
    // What the view model already asks for opens once the sheet is on screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            showAlerts();
            showManualSearch();
        },
        Qt::QueuedConnection);
}

// The overall box: heading with the percentage, the bar, the four counters and the rate.
QWidget* ScrapeProgressDialog::makeOverall()
{
    m_overall = new QFrame;
    m_overall->setObjectName(QStringLiteral("scrapeProgressOverall"));
    m_overall->setStyleSheet(QStringLiteral(
        "#scrapeProgressOverall { background: rgba(128, 128, 128, 26); border-radius: 12px; }"));
    auto* overall = new QVBoxLayout(m_overall);
    overall->setSpacing(12);
    overall->addLayout(makeOverallHeading());
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("scrapeProgressBar"));
    // Steps of a tenth of a percent. showOverall multiplies a progress of 0 to 1 by 1000, so this
    // range and that factor must change together.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    overall->addWidget(m_bar);
    overall->addLayout(makeCounters());
    overall->addWidget(makeRateRow());
    return m_overall;
}

QLayout* ScrapeProgressDialog::makeOverallHeading()
{
    auto* heading = new QHBoxLayout;
    heading->addWidget(plainLabel(QStringLiteral("Overall Progress"), 1.05, true));
    heading->addStretch(1);
    m_percent = plainLabel({}, 1.05, true, true);
    m_percent->setObjectName(QStringLiteral("scrapeProgressPercent"));
    heading->addWidget(m_percent);
    return heading;
}

QLayout* ScrapeProgressDialog::makeCounters()
{
    auto* counters = new QHBoxLayout;
    counters->setSpacing(20);
    counters->addWidget(
        counter(m_completed, QStringLiteral("Completed"), Tint::green, "scrapeProgressCompleted"), 1);
    counters->addWidget(counter(m_failed, QStringLiteral("Failed"), Tint::red, "scrapeProgressFailed"), 1);
    counters->addWidget(
        counter(m_cancelled, QStringLiteral("Cancelled"), Tint::orange, "scrapeProgressCancelled"), 1);
    counters->addWidget(counter(m_total, QStringLiteral("Total"), Tint::blue, "scrapeProgressTotal"), 1);
    return counters;
}

QWidget* ScrapeProgressDialog::makeRateRow()
{
    m_rateRow = new QWidget;
    m_rateRow->setObjectName(QStringLiteral("scrapeProgressRateRow"));
    auto* rate = new QHBoxLayout(m_rateRow);
    rate->setContentsMargins(0, 8, 0, 0);
    rate->addStretch(1);
    m_rateIcon = new QLabel;
    m_rateIcon->setObjectName(QStringLiteral("scrapeProgressRateIcon"));
    m_rateIcon->setFixedSize(16, 16);
    rate->addWidget(m_rateIcon);
    m_rate = plainLabel({}, 0.95);
    m_rate->setObjectName(QStringLiteral("scrapeProgressRate"));
    rate->addWidget(m_rate);
    rate->addStretch(1);
    return m_rateRow;
}

// One row per game of the run, drawn by the delegate.
QWidget* ScrapeProgressDialog::makeList(ScreenScraperViewModel& model,
                                        const LocalizationManager& localization)
{
    // A view owns neither its model nor its delegate, so both get the dialog as parent. m_rows has
    // to exist before connectModel runs, m_delegate and m_list before connectControls.
    m_rows = new ScrapeProgressRowModel(model, this);
    m_delegate = new ScrapeProgressDelegate(localization, this);
    m_list = new ScrapeProgressListView;
    m_list->setObjectName(QStringLiteral("scrapeProgressList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    // Rows are as high as their text; wrapping makes a new width lay them out again.
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights depend on the viewport's width. A bar that came and went with the content could
    // change that width, and with it the very heights that decide whether the bar is needed.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->viewport()->setAutoFillBackground(false);
    return m_list;
}

QLayout* ScrapeProgressDialog::makeFooterButtons()
{
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("scrapeProgressCancel"));
    // An auto-default button takes over Enter while it has the focus. With this off, Enter stays
    // with Done.
    m_cancel->setAutoDefault(false);
    QPalette destructive = m_cancel->palette();
    destructive.setColor(QPalette::ButtonText, ScrapeProgressRules::colour(Tint::red));
    m_cancel->setPalette(destructive);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setObjectName(QStringLiteral("scrapeProgressDone"));
    m_done->setDefault(true);
    buttons->addWidget(m_done);
    return buttons;
}

// The buttons, the rows' "Search Manually" and the spinners' timer.
void ScrapeProgressDialog::connectControls()
{
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->cancelDownload();
    });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_delegate, &ScrapeProgressDelegate::searchManuallyClicked, this,
            &ScrapeProgressDialog::searchManually);
    // Twelve steps of 80 ms turn the spinners once in 0.96 s. The step is kept in the delegate and
    // not in the row model, so no dataChanged announces it and the viewport has to be repainted by
    // hand.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_delegate->advanceSpinners();
        m_list->viewport()->update();
    });
}

void ScrapeProgressDialog::connectModel(ScreenScraperViewModel& model)
{
    connect(&model, &ScreenScraperViewModel::overallProgressChanged, this,
            &ScrapeProgressDialog::showOverall);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &ScrapeProgressDialog::showRows);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &ScrapeProgressDialog::showRows);
    connect(&model, &ScreenScraperViewModel::canCancelChanged, this, &ScrapeProgressDialog::showButtons);
    connect(&model, &ScreenScraperViewModel::isDownloadingChanged, this, &ScrapeProgressDialog::showButtons);
    connect(&model, &ScreenScraperViewModel::showErrorChanged, this, &ScrapeProgressDialog::showAlerts);
    connect(&model, &ScreenScraperViewModel::showSuccessChanged, this, &ScrapeProgressDialog::showAlerts);
    // showAlerts opens and closes alerts but leaves the text of an open one alone, so a message
    // that changes meanwhile is written into the box here.
    connect(&model, &ScreenScraperViewModel::errorMessageChanged, this, [this] {
        if (m_errorAlert && m_model)
            m_errorAlert->setText(m_model->errorMessage());
    });
    connect(&model, &ScreenScraperViewModel::successMessageChanged, this, [this] {
        if (m_successAlert && m_model)
            m_successAlert->setText(m_model->successMessage());
    });
    connect(&model, &ScreenScraperViewModel::showManualSearchChanged, this,
            &ScrapeProgressDialog::showManualSearch);
    // destroyed is sent from QObject's destructor, when the view model's own part is already gone,
    // so this handler must not call the model. The qualified call goes straight to QDialog's
    // version, past any override.
    connect(&model, &QObject::destroyed, this, [this] { QDialog::done(QDialog::Rejected); });
}

ManualSearchDialog* ScrapeProgressDialog::manualSearch() const
{
    return m_manualSearch;
}

QMessageBox* ScrapeProgressDialog::errorAlert() const
{
    return m_errorAlert;
}

QMessageBox* ScrapeProgressDialog::successAlert() const
{
    return m_successAlert;
}

void ScrapeProgressDialog::showOverall()
{
    // No value means that there is no view model or that it reports no progress yet. Both show the
    // initializing text instead of the box, and the early return keeps the empty optional from
    // being read.
    const std::optional<OverallProgress> progress = m_model ? m_model->overallProgress() : std::nullopt;
    m_initializing->setVisible(!progress);
    m_overall->setVisible(progress.has_value());
    if (!progress)
        return;
    using namespace ScrapeProgressRules;
    m_percent->setText(percentText(*progress));
    // The clamp holds stray values inside the bar's range and the cast cuts off the rest: 0.4567
    // gives 456, 1.2 gives 1000.
    m_bar->setValue(int(std::clamp(progress->currentProgress, 0.0, 1.0) * 1000));
    m_completed->setText(QString::number(progress->completedGames));
    m_failed->setText(QString::number(progress->failedGames));
    m_cancelled->setText(QString::number(progress->cancelledGames));
    m_total->setText(QString::number(progress->totalGames));
    m_rateRow->setVisible(showsSuccessRate(*progress));
    if (showsSuccessRate(*progress)) {
        const bool good = successRateIsGood(*progress);
        m_rateIcon->setPixmap(Icons::symbol(good ? QStringLiteral("checkmark.circle.fill")
                                                 : QStringLiteral("exclamationmark.circle.fill"),
                                            colour(good ? Tint::green : Tint::orange))
                                  .pixmap(QSize(16, 16), m_rateIcon->devicePixelRatioF()));
        m_rateIcon->setProperty("good", good);
        m_rate->setText(successRateText(*progress));
    }
}

void ScrapeProgressDialog::showRows()
{
    const bool any = m_rows->rowCount() > 0;
    m_list->setVisible(any);
    m_spacer->setVisible(!any);
}

// The two flags are read separately, so Cancel can already be hidden while Done is still disabled.
// The timer runs only during a download, which spares an idle dialog about 12 repaints a second.
void ScrapeProgressDialog::showButtons()
{
    const bool running = m_model && m_model->isDownloading();
    m_cancel->setVisible(m_model && m_model->canCancel());
    m_done->setEnabled(!running);
    if (running)
        m_spin.start();
    else
        m_spin.stop();
    m_list->viewport()->update();
}

// Builds the box without showing it: the caller connects finished, stores the pointer and then
// calls open. The box deletes itself on closing. Plain text makes any markup in a message appear
// as typed.
QMessageBox* ScrapeProgressDialog::alert(QMessageBox::Icon icon, const QString& title, const QString& text,
                                         const char* name)
{
    // The icon comes with the box: setting it later lays the box out anew, without its width.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    AlertFit::fit(*box);
    return box;
}

// Brings the alerts in line with the view model's flags and may be called repeatedly: a set flag
// whose alert is already open changes nothing. Error and success are handled apart, so both alerts
// can be open at once.
void ScrapeProgressDialog::showAlerts()
{
    if (!m_model)
        return;
    if (m_model->showError() && !m_errorAlert) {
        QMessageBox* box = alert(QMessageBox::Warning, QStringLiteral("Error"), m_model->errorMessage(),
                                 "scrapeProgressError");
        // finished arrives for the button, for Esc and for close alike, so the view model hears of
        // the dismissal in each case. If its flag stayed set, the next call would open the alert
        // again.
        connect(box, &QMessageBox::finished, this, [this] {
            if (m_model)
                m_model->dismissError();
        });
        m_errorAlert = box;
        box->open();
    } else if (!m_model->showError() && m_errorAlert) {
        m_errorAlert->close();
    }
    if (m_model->showSuccess() && !m_successAlert) {
        QMessageBox* box = alert(QMessageBox::Information, QStringLiteral("Success"),
                                 m_model->successMessage(), "scrapeProgressSuccess");
        connect(box, &QMessageBox::finished, this, [this] {
            if (m_model)
                m_model->dismissSuccess();
        });
        m_successAlert = box;
        box->open();
    } else if (!m_model->showSuccess() && m_successAlert) {
        m_successAlert->close();
    }
}

void ScrapeProgressDialog::showManualSearch()
{
    // A flag that went back to false also ends here, so this method opens the sheet but does not
    // close it.
    if (!m_model || !m_model->showManualSearch() || m_manualSearch)
        return;
    auto* sheet = new ManualSearchDialog(*m_model, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_manualSearch = sheet;
    sheet->open();
}

void ScrapeProgressDialog::searchManually(int row)
{
    if (!m_model || row < 0 || row >= m_model->gameProgress().size())
        return;
    // A copy and not a reference, so the game stays valid even if the setters below lead to a
    // change in the progress list.
    const Game game = m_model->gameProgress().at(row).game;
    m_model->setManualSearchGame(game);
    m_model->setManualSearchTerm(game.titolo);
    // Has to come last: the change signal leads to showManualSearch, which builds the sheet on
    // this view model, so the game and the term must be in place by then.
    m_model->setShowManualSearch(true);
}
