#include "ui/main/ContentView.h"

#include "ui/AppContext.h"
#include "ui/WindowPresenter.h"
#include "ui/main/LibrarySummaryView.h"
#include "ui/main/LoadingLibraryOverlay.h"
#include "ui/main/LoadingView.h"
#include "ui/main/MainWindowState.h"

#include <QFrame>
#include <QVBoxLayout>

ContentView::ContentView(AppContext& context, WindowPresenter& presenter, QWidget* parent)
    : RoutedPage(parent), m_context(context), m_presenter(presenter),
      m_state(new MainWindowState(context, this))
{
    setObjectName(QStringLiteral("frontendPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBarSlot = new QWidget;
    m_topBarSlot->setObjectName(QStringLiteral("topBarSlot"));
    auto* slotLayout = new QVBoxLayout(m_topBarSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_topBarSlot);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("topBarDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contentArea"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(new LibrarySummaryView(context.library, context.localization));
    layout->addWidget(content, 1);

    m_loadingOverlay = new LoadingLibraryOverlay(context.localization, content);
    m_loadingOverlay->setVisible(m_state->showsLoadingOverlay());
    connect(m_state, &MainWindowState::showsLoadingOverlayChanged, m_loadingOverlay, [this](bool shows) {
        m_loadingOverlay->setVisible(shows);
        if (shows)
            m_loadingOverlay->raise();
    });

    m_presenter.registerSheet(
        manualScanSheet,
        [this](QWidget* window, const QVariant&) { return new LoadingView(m_context.library, window); },
        [this] { m_state->setShowing(MainWindowState::Sheet::manualScan, false); });
    connect(m_state, &MainWindowState::sheetChanged, this,
            [this](MainWindowState::Sheet sheet, bool showing) {
                if (sheet != MainWindowState::Sheet::manualScan)
                    return;
                if (showing)
                    m_presenter.present(manualScanSheet);
                else
                    m_presenter.dismiss(manualScanSheet);
            });
}

void ContentView::appear()
{
    m_state->appear();
}

void ContentView::disappear()
{
    m_state->disappear();
}
