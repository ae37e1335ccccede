#include "app/AppMenuBar.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/LocalizationManager.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

AppMenuBar::AppMenuBar(QMainWindow& window, LocalizationManager& localization)
    : QObject(&window), m_localization(localization)
{
    m_library = window.menuBar()->addMenu(QString());
    m_library->setObjectName(QStringLiteral("menu_library"));
    m_scanROMs = m_library->addAction(QString());
    m_scanROMs->setObjectName(QStringLiteral("scan_roms"));
    m_scanROMs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_scanROMs->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_scanROMs, &QAction::triggered, this, [] { AppEventBus::post(AppEvent::requestManualScan); });

    m_help = window.menuBar()->addMenu(QString());
    m_help->setObjectName(QStringLiteral("menu_help"));
    m_padGuide = m_help->addAction(QString());
    m_padGuide->setObjectName(QStringLiteral("menu_pad_guide"));
    m_about = m_help->addAction(QString());
    m_about->setObjectName(QStringLiteral("about_app"));
    m_about->setMenuRole(QAction::AboutRole);

    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &AppMenuBar::retitle);
    retitle();
}

void AppMenuBar::retitle()
{
    m_library->setTitle(m_localization.localized(QStringLiteral("menu_library")));
    m_scanROMs->setText(m_localization.localized(QStringLiteral("scan_roms")));
    m_help->setTitle(m_localization.localized(QStringLiteral("menu_help")));
    m_padGuide->setText(m_localization.localized(QStringLiteral("menu_pad_guide")));
    m_about->setText(m_localization.localized(QStringLiteral("about_app")));
}
