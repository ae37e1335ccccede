/*
 * Takes the user through an install as a dialog of five stacked pages. The confirm button starts a
 * RetroArchInstallerViewModel; each phaseChanged leads to showPhase, which fills in the current
 * page and brings it to the front. The sheet thus never changes page by itself, and showTexts ends
 * in showPhase to draw the first one. Closing cancels a running install, but the model can outlive
 * the sheet until that install has ended, which the destructor arranges.
 */
#include "ui/install/RetroArchInstallSheet.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/ProgressPercent.h"
#include "ui/ProminentButton.h"
#include "ui/Spinner.h"
#include "ui/help/HelpPageDialog.h"
#include "ui/help/HelpPages.h"
#include "ui/install/InstallLook.h"
#include "ui/install/InstallSheetTexts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Phase = RetroArchInstallerViewModel::Phase;
using InstallLook::Style;

// These are indexes into the stack, so the constructor has to create its pages in this order.
enum Page { confirmPage, progressPage, spinnerPage, successPage, failurePage };

constexpr int iconSize = 44;
constexpr int runningWidth = 320;

// A page whose content sits in the middle, spacing 16.
QVBoxLayout* page(QStackedWidget* stack, const QString& name)
{
    auto* widget = new QWidget;
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // This stretch is the upper half of the centring. The lower one can only be added once the
    // page has its content, so the constructor does that for all pages together.
    layout->addStretch(1);
    stack->addWidget(widget);
    return layout;
}

// A row of buttons, centred, spacing 12, 8 more above it.
void buttonRow(QVBoxLayout* layout, std::initializer_list<QPushButton*> buttons)
{
    layout->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
}

QPushButton* button(const QString& name)
{
    auto* b = new QPushButton;
    b->setObjectName(name);
    // Stops Enter from pressing a button only because QDialog would make it auto-default.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The model is created without the sheet as its parent, so it is not deleted along with the
// sheet's children. What happens to it is decided in the destructor.
RetroArchInstallSheet::RetroArchInstallSheet(const RetroArchInstallTarget& target,
                                             LocalizationManager& localization, QWidget* parent,
                                             RetroArchInstallerViewModel::Installers installers)
    : QDialog(parent), m_localization(localization),
      m_model(new RetroArchInstallerViewModel(target, std::move(installers)))
{
    setObjectName(QStringLiteral("retroArchInstallSheet"));
    setMinimumSize(minimumWidth, minimumHeight);
    const QColor accent = palette().color(QPalette::Highlight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 24);
    auto* toolbar = new QHBoxLayout;
    m_close = button(QStringLiteral("installClose"));
    m_title = InstallLook::text(Style::headline, false, QStringLiteral("installTitle"));
    toolbar->addWidget(m_close);
    toolbar->addWidget(m_title, 1);
    // Balances the close button, so the title stays in the middle.
    toolbar->addSpacing(m_close->sizeHint().width());
    layout->addLayout(toolbar);

    m_pages = new QStackedWidget;
    m_pages->setContentsMargins(12, 12, 12, 0);
    layout->addWidget(m_pages, 1);

    QVBoxLayout* confirm = page(m_pages, QStringLiteral("installConfirmPage"));
    confirm->addWidget(Icons::label(QStringLiteral("arrow.down.circle"), accent, iconSize), 0,
                       Qt::AlignHCenter);
    m_confirmTitle = InstallLook::text(Style::headline, false, QStringLiteral("installConfirmTitle"));
    m_confirmBody = InstallLook::text(Style::subheadline, true, QStringLiteral("installConfirmBody"));
    confirm->addWidget(m_confirmTitle);
    confirm->addWidget(m_confirmBody);
    m_cancel = button(QStringLiteral("installCancel"));
    m_confirm = button(QStringLiteral("installConfirm"));
    makeProminent(m_confirm);
    buttonRow(confirm, {m_cancel, m_confirm});

    QVBoxLayout* progress = page(m_pages, QStringLiteral("installProgressPage"));
    m_progressStage = InstallLook::text(Style::body, false, QStringLiteral("installProgressStage"));
    m_progressStage->setAlignment(Qt::AlignLeft);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("installProgress"));
    // A thousand steps let the bar move by tenths of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_percent = InstallLook::text(Style::caption, true, QStringLiteral("installPercent"));
    auto* measured = new QWidget;
    // With a fixed width the bar keeps its size while stage texts of different lengths come and
    // go.
    measured->setFixedWidth(runningWidth);
    auto* measuredLayout = new QVBoxLayout(measured);
    measuredLayout->setContentsMargins(0, 0, 0, 0);
    measuredLayout->addWidget(m_progressStage);
    measuredLayout->addWidget(m_progress);
    measuredLayout->addWidget(m_percent);
    progress->addWidget(measured, 0, Qt::AlignHCenter);

    QVBoxLayout* spinner = page(m_pages, QStringLiteral("installSpinnerPage"));
    m_spinner = new Spinner(1.5);
    m_spinner->setObjectName(QStringLiteral("installSpinner"));
    m_spinnerStage = InstallLook::text(Style::subheadline, false, QStringLiteral("installSpinnerStage"));
    m_spinnerStage->setMaximumWidth(runningWidth);
    spinner->addWidget(m_spinner, 0, Qt::AlignHCenter);
    spinner->addWidget(m_spinnerStage, 0, Qt::AlignHCenter);

    QVBoxLayout* success = page(m_pages, QStringLiteral("installSuccessPage"));
    success->addWidget(Icons::label(QStringLiteral("checkmark.circle.fill"), InstallLook::green(), iconSize),
                       0, Qt::AlignHCenter);
    m_successTitle = InstallLook::text(Style::headline, false, QStringLiteral("installSuccessTitle"));
    m_successBody = InstallLook::text(Style::subheadline, true, QStringLiteral("installSuccessBody"));
    success->addWidget(m_successTitle);
    success->addWidget(m_successBody);
    m_successOk = button(QStringLiteral("installSuccessOk"));
    makeProminent(m_successOk);
    buttonRow(success, {m_successOk});

    QVBoxLayout* failure = page(m_pages, QStringLiteral("installFailurePage"));
    failure->addWidget(Icons::label(QStringLiteral("xmark.circle.fill"), InstallLook::red(), iconSize), 0,
                       Qt::AlignHCenter);
    m_failureTitle = InstallLook::text(Style::headline, false, QStringLiteral("installFailureTitle"));
    m_failureMessage = InstallLook::text(Style::subheadline, true, QStringLiteral("installFailureMessage"));
    // Lets the user select the message and copy it.
    m_failureMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure->addWidget(m_failureTitle);
    failure->addWidget(m_failureMessage);
    m_guide = button(QStringLiteral("installGuide"));
    m_failureOk = button(QStringLiteral("installFailureOk"));
    makeProminent(m_failureOk);
    buttonRow(failure, {m_guide, m_failureOk});

    // Closes each page with the stretch that matches the one from page(). The cast relies on every
    // page in the stack having been made there, with a QVBoxLayout.
    for (int i = 0; i < m_pages->count(); ++i)
        static_cast<QVBoxLayout*>(m_pages->widget(i)->layout())->addStretch(1);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both OK buttons accept, after a failure too, so an accepted dialog means that the outcome
    // was acknowledged and not that the install succeeded.
    connect(m_successOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_failureOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_guide, &QPushButton::clicked, this, &RetroArchInstallSheet::openGuide);
    // Only the model is told; the confirm page stays in front until the model reports a new phase.
    connect(m_confirm, &QPushButton::clicked, m_model.data(), &RetroArchInstallerViewModel::start);
    connect(m_model.data(), &RetroArchInstallerViewModel::phaseChanged, this,
            &RetroArchInstallSheet::showPhase);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &RetroArchInstallSheet::showTexts);

    showTexts();
}

// Deletes the model at once when nothing is running, and otherwise hands it to the application to
// be deleted after the install.
RetroArchInstallSheet::~RetroArchInstallSheet()
{
    if (!m_model)
        return;
    RetroArchInstallerViewModel* model = m_model.data();
    // Comes before anything that can change the phase: a cancel below could otherwise call
    // showPhase on a sheet that is already being destroyed.
    disconnect(model, nullptr, this, nullptr);
    if (model->phase().kind() != Phase::Kind::running) {
        delete model;
        return;
    }
    // A sheet that goes while the install runs (replaced by another request) stops it too; the
    // model stays until the install has ended.
    if (model->hasRunningTask())
        model->cancel();
    // As a child of the application the model still has an owner, and goes with it at the latest
    // if the install does not end before.
    model->setParent(QCoreApplication::instance());
    // Moving from one running stage to the next is a phase change too, hence the check.
    // deleteLater is needed because the model is still emitting its own signal at this point. The
    // model is also the context, so the connection needs nothing from the sheet.
    connect(model, &RetroArchInstallerViewModel::phaseChanged, model, [model] {
        if (model->phase().kind() != Phase::Kind::running)
            model->deleteLater();
    });
}

// Returns as soon as the sheet is open, without waiting for a result. The sheet deletes itself on
// closing, so a caller must not use the plain pointer after that.
RetroArchInstallSheet* RetroArchInstallSheet::openOver(QWidget* parent, const RetroArchInstallTarget& target,
                                                       LocalizationManager& localization)
{
    auto* sheet = new RetroArchInstallSheet(target, localization, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

// The close and cancel buttons end up here, and so does Escape, which QDialog turns into a reject.
// A running install is told to stop, but the dialog closes without waiting for it.
void RetroArchInstallSheet::reject()
{
    if (m_model && m_model->phase().kind() == Phase::Kind::running && m_model->hasRunningTask())
        m_model->cancel();
    QDialog::reject();
}

// Draws the model's current phase from scratch, so it can be called at any time and as often as
// needed. Texts and values are set before the page is switched, so that no old content comes to
// the front.
void RetroArchInstallSheet::showPhase()
{
    if (!m_model)
        return;
    const Phase& phase = m_model->phase();
    switch (phase.kind()) {
    case Phase::Kind::confirm:
        m_pages->setCurrentIndex(confirmPage);
        break;
    case Phase::Kind::running:
        // The test is whether a progress value exists, not whether it is above zero: 0.0 shows the
        // empty bar, and no value shows the spinner. One install may switch between the two pages
        // from stage to stage.
        if (const std::optional<double> progress = phase.progress()) {
            m_progressStage->setText(m_localization.localized(phase.stageKey()));
            // QProgressBar ignores values outside its range, so without the clamp the bar would
            // stay where it was. A progress of 0.4567 becomes 456, as the conversion cuts off the
            // fraction, and 1.2 becomes 1000.
            m_progress->setValue(int(std::clamp(*progress, 0.0, 1.0) * 1000.0));
            m_percent->setText(ProgressPercent::text(*progress));
            m_pages->setCurrentIndex(progressPage);
        } else {
            m_spinnerStage->setText(m_localization.localized(phase.stageKey()));
            m_pages->setCurrentIndex(spinnerPage);
        }
        break;
    case Phase::Kind::success:
        m_pages->setCurrentIndex(successPage);
        break;
    case Phase::Kind::failure:
        // The message is shown as the phase carries it, while stage texts are looked up by key.
        m_failureMessage->setText(phase.message());
        m_pages->setCurrentIndex(failurePage);
        break;
    }
}

void RetroArchInstallSheet::showTexts()
{
    const LocalizationManager& l = m_localization;
    const RetroArchInstallTarget& target = m_model->target();
    const InstallSheetTexts texts = InstallSheetTexts::of(target);
    m_title->setText(l.localized(texts.title));
    setWindowTitle(m_title->text());
    m_close->setText(l.localized(QStringLiteral("close")));
    m_confirmTitle->setText(l.localized(texts.confirmTitle));
    m_confirmBody->setText(InstallSheetTexts::confirmBodyText(target, l));
    m_cancel->setText(l.localized(QStringLiteral("cancel")));
    m_confirm->setText(l.localized(texts.confirmButton));
    m_successTitle->setText(l.localized(QStringLiteral("installer_success_title")));
    m_successBody->setText(l.localized(texts.successBody));
    m_successOk->setText(l.localized(QStringLiteral("ok")));
    m_failureTitle->setText(l.localized(QStringLiteral("installer_failure_title")));
    m_guide->setText(l.localized(QStringLiteral("installer_manual_guide_button")));
    m_failureOk->setText(l.localized(QStringLiteral("ok")));
    // Stage texts are translated in showPhase, so a language change during an install has to go
    // through it. In the constructor this call picks the first page.
    showPhase();
}

// Opens the setup guide over the sheet, which stays open below it. Each click loads the page and
// builds a new dialog, which deletes itself on closing; as a child of the sheet it also goes when
// the sheet does.
void RetroArchInstallSheet::openGuide()
{
    auto* guide = new HelpPageDialog(HelpPage::load(HelpPages::resourceName(HelpPages::setupGuide)),
                                     m_localization, HelpValues::current(), this);
    guide->setObjectName(HelpPages::setupGuide);
    guide->setAttribute(Qt::WA_DeleteOnClose);
    guide->setWindowModality(Qt::WindowModal);
    guide->open();
}
