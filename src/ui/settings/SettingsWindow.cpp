/*
 * Builds the settings form and a second page for the scrape options in one stack, and mirrors the
 * settings state into the widgets. Clicks go to the state; its changed signal comes back to
 * showState(), which also opens the alerts and the first-scan cover. A change of language runs
 * retitle(), which sets the fixed texts and ends in showState() for those that depend on the
 * state. Both use the widgets without null checks, so the form must be built before either can
 * run.
 */
#include "ui/settings/SettingsWindow.h"

#include "core/LocalizationManager.h"
#include "ui/AlertFit.h"
#include "ui/AppContext.h"
#include "ui/CloseKeys.h"
#include "ui/Icons.h"
#include "ui/PlainLabel.h"
#include "ui/Spinner.h"
#include "ui/TextStyle.h"
#include "ui/WindowPresenter.h"
#include "ui/scraper/ScrapeOptionsPage.h"
#include "ui/scraper/ScrapeProgressDialog.h"
#include "ui/settings/SettingsGeminiSection.h"
#include "ui/settings/SettingsRetroArchSection.h"
#include "ui/settings/SettingsSectionFrame.h"
#include "ui/settings/SettingsState.h"
#include "ui/setup/FirstScanOverlay.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QColor green(0x30, 0xd1, 0x58);
const QColor red(0xff, 0x45, 0x3a);
constexpr int symbolSize = 16;

QLabel* captionLabel(const QString& name)
{
    QLabel* label = plainLabel({}, 0.85, false, true);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The trailing stretch keeps the parts at their own width at the start of the row. Adding a part
// to the layout makes the row its parent, so parts created without one are owned from here on.
QWidget* line(const QList<QWidget*>& parts)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (QWidget* part : parts)
        h->addWidget(part);
    h->addStretch(1);
    return row;
}

// The button starts without text; retitle() or showState() supplies it.
QPushButton* linkButton(const QString& name, const QString& symbol)
{
    auto* button = new QPushButton(Icons::symbol(symbol), {});
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0px;"));
    return button;
}

QMessageBox* alert(QWidget* window, const QString& title, const QString& text, const QString& ok,
                   QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(icon, QStringLiteral("Zorvane"), title, QMessageBox::NoButton, window);
    box->setInformativeText(text);
    // The text may be a folder's name: never markup. The title stands out as in every alert.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // This is the object name Qt gives the label of a message box's main text. It is internal to
    // Qt, hence the null check: without a match the title just stays in normal weight.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
    }
    // The only button is also the escape button, so a click, the Escape key and the title bar's
    // close control all end the alert the same way.
    QPushButton* button = box->addButton(ok, QMessageBox::RejectRole);
    box->setDefaultButton(button);
    box->setEscapeButton(button);
    // The fit comes last because the texts, the bold font and the button all bear on the size of
    // the box.
    AlertFit::fit(*box);
    return box;
}

} // namespace

// The state gets a copy of delay before m_delay takes the original by move. Members are
// initialised in the order the class declares them, so declaring m_delay above m_state would hand
// the state an emptied delay.
SettingsWindow::SettingsWindow(AppContext& context, ModalPrompts& prompts, FlowDelay delay, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context),
      m_state(new SettingsState(context.library, context.localization, context.preferences, context.updates,
                                prompts, delay, this)),
      m_presenter(new WindowPresenter(this)), m_delay(std::move(delay)), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("settings"));
    setMinimumSize(minimumWidth, minimumHeight);

    // The form must stay the first page: closeOptions() returns to it by index 0.
    m_stack->addWidget(makeForm());
    // The holder keeps the back button for good, while the options page below it is created and
    // deleted with each visit.
    m_optionsHolder = new QWidget;
    m_optionsHolder->setObjectName(QStringLiteral("settingsOptionsHolder"));
    auto* holder = new QVBoxLayout(m_optionsHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    m_back = new QPushButton;
    m_back->setObjectName(QStringLiteral("settingsBackButton"));
    m_back->setFlat(true);
    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(12, 8, 12, 4);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    holder->addLayout(backRow);
    m_stack->addWidget(m_optionsHolder);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // The alerts are registered before retitle() runs, because the showState() at its end can
    // present them by id.
    registerAlerts();
    CloseKeys::install(this);
    connect(m_back, &QPushButton::clicked, this, &SettingsWindow::closeOptions);
    connect(m_state, &SettingsState::changed, this, &SettingsWindow::showState);
    connect(m_state, &SettingsState::checkEnded, this, [this] {
        // The check's alerts are over the main window; the settings come back to the front.
        raise();
        activateWindow();
    });
    connect(&context.localization, &LocalizationManager::currentLanguageChanged, this,
            &SettingsWindow::retitle);
    // Fills the still empty widgets through the same path as a later change of language.
    retitle();
}

SettingsWindow::~SettingsWindow() = default;

// Null while the form is shown: closeOptions() clears the pointer at once, before the page itself
// is deleted.
ScrapeOptionsPage* SettingsWindow::optionsPage() const
{
    return m_options;
}

// Null until a new root has been chosen, and again once the closed overlay has been deleted.
FirstScanOverlay* SettingsWindow::firstScanOverlay() const
{
    return m_overlay;
}

QWidget* SettingsWindow::makeForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("settingsForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title and the close button sit outside the scroll area, so they stay in view while the
    // sections scroll.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 12, 8);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    m_title->setFont(TextStyle::font(TextStyle::Style::title, m_title->font()));
    bar->addWidget(m_title);
    bar->addStretch(1);
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("settingsCloseButton"));
    bar->addWidget(m_close);
    column->addLayout(bar);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* content = new QWidget;
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(20, 8, 20, 20);
    m_sections->setSpacing(22);
    m_sections->addWidget(makeLibrarySection());
    m_sections->addWidget(makeMetadataSection());
    m_retroArch = new SettingsRetroArchSection(m_context);
    m_sections->addWidget(m_retroArch);
    m_gemini = new SettingsGeminiSection(m_context);
    m_sections->addWidget(m_gemini);
    m_sections->addWidget(makeAboutSection());
    // Takes the spare height when the window is taller than the sections, which keeps them
    // together at the top.
    m_sections->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the view, so that its wrapping captions wrap at the
    // window's edge.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return form;
}

SettingsSectionFrame* SettingsWindow::makeLibrarySection()
{
    m_library = new SettingsSectionFrame;
    m_library->setObjectName(QStringLiteral("settingsLibrarySection"));
    m_scanSpinner = new Spinner(0.6);
    m_scanSpinner->hide();
    m_scan = linkButton(QStringLiteral("settingsScanButton"), QStringLiteral("magnifyingglass.circle"));
    m_scanMessage = captionLabel(QStringLiteral("settingsScanMessage"));
    m_chooseFolder =
        linkButton(QStringLiteral("settingsChooseFolderButton"), QStringLiteral("folder.badge.plus"));
    connect(m_scan, &QPushButton::clicked, m_state, &SettingsState::scan);
    connect(m_chooseFolder, &QPushButton::clicked, m_state, &SettingsState::chooseRootFolder);
    // The cast gives the braced list a single element type; a QLabel* beside QWidget* entries
    // would not compile.
    for (QWidget* row :
         {line({m_scanSpinner, m_scan}), static_cast<QWidget*>(m_scanMessage), line({m_chooseFolder})})
        m_library->rows()->addWidget(row);
    return m_library;
}

SettingsSectionFrame* SettingsWindow::makeMetadataSection()
{
    m_metadata = new SettingsSectionFrame;
    m_metadata->setObjectName(QStringLiteral("settingsMetadataSection"));
    m_optionsLink =
        linkButton(QStringLiteral("settingsScrapeOptionsLink"), QStringLiteral("arrow.down.circle"));
    m_credentialSymbol = new QLabel;
    m_credentialText = plainLabel({});
    m_credentialText->setObjectName(QStringLiteral("settingsCredentialState"));
    auto* keySymbol = new QLabel;
    // 16 - 4 gives a symbol 12 pixels wide, a little smaller than the 16-pixel credential mark in
    // the row above.
    keySymbol->setPixmap(
        Icons::symbol(QStringLiteral("person.badge.key.fill"), palette().color(QPalette::PlaceholderText))
            .pixmap(symbolSize - 4, symbolSize - 4));
    m_overrideText = captionLabel(QStringLiteral("settingsOwnCredentials"));
    m_overrideRow = line({keySymbol, m_overrideText});
    // The row appears once readCredentials() has found a developer override.
    m_overrideRow->hide();
    connect(m_optionsLink, &QPushButton::clicked, this, &SettingsWindow::openOptions);
    for (QWidget* row : {line({m_optionsLink}), line({m_credentialSymbol, m_credentialText}), m_overrideRow})
        m_metadata->rows()->addWidget(row);
    return m_metadata;
}

SettingsSectionFrame* SettingsWindow::makeAboutSection()
{
    m_about = new SettingsSectionFrame;
    m_about->setObjectName(QStringLiteral("settingsAboutSection"));
    m_versionLabel = plainLabel({});
    m_version = plainLabel({}, 1.0, false, true);
    m_version->setObjectName(QStringLiteral("settingsVersion"));
    // Built by hand and not with line(), because here the stretch goes between the two labels and
    // pushes the version to the far edge.
    auto* versionRow = new QWidget;
    auto* h = new QHBoxLayout(versionRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(m_versionLabel);
    h->addStretch(1);
    h->addWidget(m_version);
    m_checkUpdates = new QCheckBox;
    m_checkUpdates->setObjectName(QStringLiteral("settingsCheckUpdates"));
    m_checkNow = new QPushButton;
    m_checkNow->setObjectName(QStringLiteral("settingsCheckNowButton"));
    connect(m_checkUpdates, &QCheckBox::toggled, m_state, &SettingsState::setCheckUpdates);
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        QCoro::Task<> checking = m_state->checkNow();
        Q_UNUSED(checking); // ends in an alert of its own
    });
    for (QWidget* row : {versionRow, static_cast<QWidget*>(m_checkUpdates), line({m_checkNow})})
        m_about->rows()->addWidget(row);
    return m_about;
}

void SettingsWindow::registerAlerts()
{
    // The lambdas run after this function has returned. What they capture is the context's object
    // and not the local name, and they look the texts up when an alert is built, so it appears in
    // the language of that moment.
    LocalizationManager& texts = m_context.localization;
    m_presenter->registerSheet(
        savedAlertId,
        [&texts](QWidget* window, const QVariant&) -> QDialog* {
            return alert(window, texts.localized(QStringLiteral("settings_saved")), {},
                         texts.localized(QStringLiteral("ok")), QMessageBox::NoIcon);
        },
        [this] { m_state->dismissSaveAlert(); });
    // The folder name is read from the state when the alert is built, so the failure has to stay
    // set until then. The last function clears it; as long as it is set, showState() asks for the
    // alert again.
    m_presenter->registerSheet(
        bookmarkFailedAlertId,
        [this, &texts](QWidget* window, const QVariant&) -> QDialog* {
            return alert(window, texts.localized(QStringLiteral("bookmark_save_failed")),
                         m_state->bookmarkFailure().value_or(QString()),
                         texts.localized(QStringLiteral("ok")), QMessageBox::Warning);
        },
        [this] { m_state->dismissBookmarkFailure(); });
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Un-minimising is not an opening.
    if (!event->spontaneous())
        refresh();
}

void SettingsWindow::refresh()
{
    QCoro::Task<> reading = m_state->readCredentials();
    Q_UNUSED(reading); // the rows follow when it answers
    m_retroArch->refresh();
    m_gemini->refresh();
}

// Sets the texts that do not depend on the state. The labels that do, such as the scan button and
// the credential row, are redone by the closing showState(). The RetroArch and Gemini sections get
// no texts from here.
void SettingsWindow::retitle()
{
    const LocalizationManager& texts = m_context.localization;
    m_title->setText(texts.localized(QStringLiteral("settings")));
    m_close->setText(texts.localized(QStringLiteral("close")));
    m_back->setText(QStringLiteral("‹ ") + texts.localized(QStringLiteral("settings")));
    m_library->setHeader(texts.localized(QStringLiteral("library")));
    m_library->setFooter(texts.localized(QStringLiteral("library_backup_info")));
    m_chooseFolder->setText(texts.localized(QStringLiteral("scan_folder_add")));
    m_metadata->setHeader(texts.localized(QStringLiteral("metadata_and_media")));
    m_metadata->setFooter(texts.localized(QStringLiteral("screenscraper_footer_description")));
    m_optionsLink->setText(texts.localized(QStringLiteral("download_media_info")));
    m_overrideText->setText(texts.localized(QStringLiteral("screenscraper_using_own_credentials")));
    m_about->setHeader(texts.localized(QStringLiteral("about")));
    m_versionLabel->setText(texts.localized(QStringLiteral("version")));
    showState();
}

// One action can bring several calls: scan() alone sets four members, each with the changed
// signal. Whatever is added here must therefore bear being repeated with the same values.
void SettingsWindow::showState()
{
    const SettingsState& s = *m_state;
    const LocalizationManager& texts = m_context.localization;
    m_scan->setText(s.scanButtonText());
    // While a scan runs the button gives up its icon and the spinner beside it takes that place.
    m_scan->setIcon(s.isScanning() ? QIcon() : Icons::symbol(QStringLiteral("magnifyingglass.circle")));
    // A disabled button keeps a second click from starting another scan during the first.
    m_scan->setEnabled(!s.isScanning());
    m_scanSpinner->setVisible(s.isScanning());
    m_scanMessage->setText(s.scanMessage());
    m_scanMessage->setVisible(s.showsScanMessage());

    // The flag is false until the credential store has answered for the first time, so the row
    // opens with the red mark and may turn green a moment later.
    const bool loggedIn = s.hasUserCredentials();
    m_credentialSymbol->setPixmap(Icons::symbol(loggedIn ? QStringLiteral("checkmark.circle.fill")
                                                         : QStringLiteral("xmark.circle.fill"),
                                                loggedIn ? green : red)
                                      .pixmap(symbolSize, symbolSize));
    m_credentialText->setText(texts.localized(loggedIn ? QStringLiteral("screenscraper_logged_in")
                                                       : QStringLiteral("screenscraper_not_logged_in")));
    m_overrideRow->setVisible(s.hasDeveloperOverride());

    m_version->setText(s.version());
    {
        // setChecked() emits toggled, which is connected to setCheckUpdates(). With a new,
        // unticked box and a stored true, the copy would otherwise write a preference the user
        // never touched.
        const QSignalBlocker quiet(m_checkUpdates);
        m_checkUpdates->setChecked(s.checkUpdates());
    }
    m_checkUpdates->setText(s.checkAtLaunchLabel());
    m_checkNow->setText(s.checkNowLabel());

    // The flag stays set while the alert is up, so present() gets the same id again on each pass
    // during that time.
    if (s.isShowingSaveAlert())
        m_presenter->present(savedAlertId);
    if (s.bookmarkFailure())
        m_presenter->present(bookmarkFailedAlertId);
    // The test of m_overlay keeps repeated passes from putting a second cover over the first while
    // the flag is set.
    if (s.isShowingLoadingView() && !m_overlay)
        coverWithFirstScan();
}

void SettingsWindow::openOptions()
{
    if (m_options)
        return;
    LocalizationManager& texts = m_context.localization;
    m_options = new ScrapeOptionsPage(
        m_context.library, texts, std::nullopt,
        [&texts](QWidget* parent, ScreenScraperViewModel& model) -> QDialog* {
            return new ScrapeProgressDialog(model, texts, parent);
        },
        {}, m_optionsHolder);
    m_options->setObjectName(QStringLiteral("settingsScrapeOptions"));
    m_optionsHolder->layout()->addWidget(m_options);
    // The page's own end and the back button both lead to closeOptions().
    connect(m_options, &ScrapeOptionsPage::doneRequested, this, &SettingsWindow::closeOptions);
    m_stack->setCurrentWidget(m_optionsHolder);
}

// The page may be the sender of the signal that led here, so it is deleted later, from the event
// loop, and not while its own code is still running.
void SettingsWindow::closeOptions()
{
    m_stack->setCurrentIndex(0);
    // Each visit builds the page afresh, as the link does.
    if (m_options)
        m_options->deleteLater();
    // Cleared by hand because the guarded pointer turns null only when the deletion really
    // happens. Until then openOptions() would take the page for an open one and return early.
    m_options = nullptr;
    refresh();
}

void SettingsWindow::coverWithFirstScan()
{
    m_overlay = new FirstScanOverlay(m_context, this, m_delay);
    // The flag falls while m_overlay is still set, so the showState() that this triggers cannot
    // create a new cover. The overlay is the sender here, hence the delayed deletion.
    connect(m_overlay, &FirstScanOverlay::closed, this, [this] {
        m_state->loadingViewClosed();
        if (m_overlay)
            m_overlay->deleteLater();
    });
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    m_overlay->show();
}
