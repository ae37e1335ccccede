/*
 * Builds three plain first-run screens from stock Qt widgets and hands them out through factory
 * methods as base-class pointers. The configuration page picks a folder, waits for the library
 * scan and then calls the close callback it was given. The welcome page and the disclaimer report
 * through preferences: each writes a flag when its enter or accept button is clicked. The welcome
 * page also shows a loading sheet when a manual scan is requested while it is on screen. No screen
 * here opens the next one.
 */
#include "ui/setup/PlaceholderFirstRunScreens.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "scanning/ROMScanner.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/RoutedPage.h"
#include "ui/UndismissableDialog.h"
#include "ui/WindowPresenter.h"
#include "ui/main/LoadingView.h"

#include <QCoro/QCoroTask>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label has no parent until a layout takes it. The size follows the default font: 10 points
// become 18.
QLabel* title(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.8);
    label->setFont(font);
    return label;
}

// Wrapping lets a long translation grow downwards instead of widening the window.
QLabel* message(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The page keeps references to the context and the prompts, so both must outlive it.
class ConfigurationPage : public RoutedPage {
  public:
    ConfigurationPage(AppContext& context, ModalPrompts& prompts, std::function<void()> close)
        : m_context(context), m_prompts(prompts), m_close(std::move(close))
    {
        setObjectName(QStringLiteral("configurationPage"));
        const LocalizationManager& strings = context.localization;
        auto* layout = new QVBoxLayout(this);
        layout->addStretch();
        layout->addWidget(title(strings.localized(QStringLiteral("initial_config_title"))));
        layout->addWidget(message(strings.localized(QStringLiteral("initial_config_message"))));
        m_status = message(QString());
        layout->addWidget(m_status);
        m_choose = new QPushButton(strings.localized(QStringLiteral("initial_config_choose")));
        m_choose->setObjectName(QStringLiteral("configurationChooseButton"));
        m_closeButton = new QPushButton(strings.localized(QStringLiteral("initial_config_close")));
        m_closeButton->setObjectName(QStringLiteral("configurationCloseButton"));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_closeButton);
        buttons->addWidget(m_choose);
        buttons->addStretch();
        layout->addLayout(buttons);
        layout->addStretch();
        connect(m_choose, &QPushButton::clicked, this, [this] {
            // The coroutine starts running in this call, and dropping the task does not stop it.
            // It gets a guarded pointer because the page may be gone before it ends.
            QCoro::Task<> choosing = chooseAndScan(this);
            Q_UNUSED(choosing); // ends on its own
        });
        connect(m_closeButton, &QPushButton::clicked, this, [this] { m_close(); });
    }

  private:
    // The folder choice and its first scan, then the screen closes itself.
    static QCoro::Task<> chooseAndScan(QPointer<ConfigurationPage> page)
    {
        const ROMScanner::LibraryPathChoice choice =
            ROMScanner::chooseAndConfigureLibraryPath(page->m_prompts);
        // The page may have gone while the prompt was up. A cancelled choice leaves the buttons as
        // they were, so the user can try again.
        if (!page || !choice.success || !choice.path)
            co_return;
        // Both buttons stay off during the scan, so it can neither be started twice from here nor
        // left early. They are not enabled again, since the page asks to be closed once the scan
        // ends, whatever it found.
        page->m_choose->setEnabled(false);
        page->m_closeButton->setEnabled(false);
        page->m_status->setText(
            page->m_context.localization.localized(QStringLiteral("initial_config_scanning")));
        QCoro::Task<> scanning = page->m_context.library.scanROMsAsync();
        co_await std::move(scanning);
        if (page)
            page->m_close();
    }

    AppContext& m_context;
    ModalPrompts& m_prompts;
    std::function<void()> m_close;
    QLabel* m_status;
    QPushButton* m_choose;
    QPushButton* m_closeButton;
};

class WelcomePage : public RoutedPage {
  public:
    inline static const QString manualScanSheet = QStringLiteral("welcomeManualScan");

    WelcomePage(AppContext& context, WindowPresenter& presenter) : m_context(context), m_presenter(presenter)
    {
        setObjectName(QStringLiteral("welcomePage"));
        const LocalizationManager& strings = context.localization;
        auto* layout = new QVBoxLayout(this);
        layout->addStretch();
        layout->addWidget(title(strings.localized(QStringLiteral("welcome_title"))));
        auto* enter = new QPushButton(strings.localized(QStringLiteral("welcome_enter")));
        enter->setObjectName(QStringLiteral("welcomeEnterButton"));
        layout->addWidget(enter, 0, Qt::AlignHCenter);
        layout->addStretch();
        // The click only stores the flag; the page itself does not switch anything.
        connect(enter, &QPushButton::clicked, this,
                [this] { m_context.preferences.setValue(Preferences::isInFrontendKey, true); });
        // Registered in the constructor, so the sheet is known before appear() lets an event
        // present it.
        m_presenter.registerSheet(
            manualScanSheet,
            [this](QWidget* window, const QVariant&) { return new LoadingView(m_context.library, window); },
            {});
    }

    void appear() override
    {
        // The token keeps the observation alive; a request that comes while the page is off screen
        // presents nothing here.
        m_manualScan = AppEventBus::observe(AppEvent::requestManualScan, [this](const QVariantMap&) {
            m_presenter.present(manualScanSheet);
        });
    }
    void disappear() override { m_manualScan.reset(); }

  private:
    AppContext& m_context;
    WindowPresenter& m_presenter;
    ObservationToken m_manualScan;
};

// Accepting stores the flag and ends the dialog; quitting only runs the callback, and this class
// does not close the dialog for it.
class DisclaimerDialog : public UndismissableDialog {
  public:
    DisclaimerDialog(AppContext& context, std::function<void()> quit, QWidget* parent)
        : UndismissableDialog(parent)
    {
        setObjectName(QStringLiteral("disclaimer"));
        const LocalizationManager& strings = context.localization;
        setWindowTitle(strings.localized(QStringLiteral("disclaimer_title")));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 32, 32, 24);
        layout->addWidget(title(strings.localized(QStringLiteral("disclaimer_title"))));
        layout->addWidget(message(strings.localized(QStringLiteral("disclaimer_message"))));
        auto* buttons = new QDialogButtonBox;
        QPushButton* acceptButton = buttons->addButton(strings.localized(QStringLiteral("disclaimer_accept")),
                                                       QDialogButtonBox::AcceptRole);
        acceptButton->setObjectName(QStringLiteral("disclaimerAcceptButton"));
        QPushButton* quitButton = buttons->addButton(strings.localized(QStringLiteral("disclaimer_quit")),
                                                     QDialogButtonBox::RejectRole);
        quitButton->setObjectName(QStringLiteral("disclaimerQuitButton"));
        layout->addWidget(buttons);
        Preferences* preferences = &context.preferences;
        connect(acceptButton, &QPushButton::clicked, this, [this, preferences] {
            // Stored before accept(), so that whoever acts on the finished dialog already finds
            // the flag set.
            preferences->setValue(Preferences::disclaimerAcceptedKey, true);
            accept();
        });
        connect(quitButton, &QPushButton::clicked, this, std::move(quit));
    }
};

} // namespace

// The presenter is not needed here. The page is built without a parent, so the caller has to give
// it one or delete it; m_prompts must outlive the page.
RoutedPage* PlaceholderFirstRunScreens::makeConfiguration(AppContext& context, WindowPresenter&,
                                                          std::function<void()> close)
{
    return new ConfigurationPage(context, m_prompts, std::move(close));
}

RoutedPage* PlaceholderFirstRunScreens::makeWelcome(AppContext& context, WindowPresenter& presenter)
{
    return new WelcomePage(context, presenter);
}

// The dialog belongs to the parent when there is one, else to the caller.
QDialog* PlaceholderFirstRunScreens::makeDisclaimer(AppContext& context, std::function<void()> quit,
                                                    QWidget* parent)
{
    return new DisclaimerDialog(context, std::move(quit), parent);
}
