/*
 * Lists BIOS files by system in a scrolling dialog and starts imports for the systems that lack
 * some. A BIOSStatusViewModel holds the entries and the last error; refresh and the pick buttons
 * call into it, and its signals lead back to showEntries and showError. The sections are thrown
 * away and rebuilt on each change, while the toolbar, note and error label are built once. A
 * language change goes through showTexts, which rebuilds the sections as well.
 */
#include "ui/install/BIOSStatusWindow.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/QtOpenPanel.h"
#include "ui/RetiredWidgets.h"
#include "ui/install/InstallLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using InstallLook::Style;

BIOSStatusWindow::BIOSStatusWindow(LocalizationManager& localization, OpenPanel* panel, QWidget* parent)
    : QDialog(parent), m_localization(localization)
{
    // The model below takes a reference to the panel, so the choice is made first. A caller's
    // panel must outlive the window; the one made here belongs to m_ownPanel.
    if (!panel) {
        m_ownPanel = std::make_unique<QtOpenPanel>(this);
        panel = m_ownPanel.get();
    }
    m_model = new BIOSStatusViewModel(*panel, this);
    setObjectName(QStringLiteral("biosStatus"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(minimumWidth, minimumHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("biosStatusClose"));
    // Keeps Enter from pressing a toolbar button, since a QDialog makes its push buttons
    // auto-default. The pick buttons are set the same way.
    m_close->setAutoDefault(false);
    m_title = InstallLook::text(Style::headline, false, QStringLiteral("biosStatusTitle"));
    m_refresh = new QPushButton;
    m_refresh->setObjectName(QStringLiteral("biosStatusRefresh"));
    m_refresh->setAutoDefault(false);
    m_refresh->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise")));
    toolbar->addWidget(m_close);
    toolbar->addWidget(m_title, 1);
    toolbar->addWidget(m_refresh);
    layout->addLayout(toolbar);

    m_note = InstallLook::text(Style::caption, true, QStringLiteral("biosStatusNote"));
    m_note->setContentsMargins(12, 12, 12, 0);
    layout->addWidget(m_note);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("biosStatusList"));
    // Lets the list widget follow its layout's size as sections come and go. Without it the widget
    // would keep its own size and would not grow with sections added later.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    m_sections = new QVBoxLayout(list);
    m_sections->setContentsMargins(12, 12, 12, 12);
    m_sections->setSpacing(6);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    m_error = InstallLook::text(Style::caption, false, QStringLiteral("biosStatusError"));
    m_error->setContentsMargins(12, 12, 12, 12);
    InstallLook::recolour(m_error, InstallLook::red());
    layout->addWidget(m_error);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_refresh, &QPushButton::clicked, m_model, &BIOSStatusViewModel::refresh);
    connect(m_model, &BIOSStatusViewModel::entriesChanged, this, &BIOSStatusWindow::showEntries);
    connect(m_model, &BIOSStatusViewModel::errorMessageChanged, this, &BIOSStatusWindow::showError);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &BIOSStatusWindow::showTexts);

    // There is no separate call to showEntries, because showTexts ends with it; the first sections
    // are made here.
    showTexts();
    showError();
}

// Left to the QObject destructor, the model would be deleted as a child only after m_ownPanel had
// been destroyed, and would hold a dangling reference until then.
BIOSStatusWindow::~BIOSStatusWindow()
{
    // The model refers to the panel: it goes first.
    delete m_model;
}

void BIOSStatusWindow::showEntries()
{
    // A pick button that asked for this rebuild is still in its click.
    RetiredWidgets::retireItems(*m_sections);
    const QString pickText = m_localization.localized(QStringLiteral("bios_import_pick_button"));
    for (const BIOSStatusViewModel::SystemEntry& entry : m_model->entries()) {
        auto* section = new QWidget;
        section->setObjectName(QStringLiteral("biosSection_") + entry.systemKey);
        auto* rows = new QVBoxLayout(section);
        rows->setContentsMargins(0, 8, 0, 8);
        rows->setSpacing(6);
        QLabel* header = InstallLook::text(Style::headline, false, QStringLiteral("biosSectionTitle"));
        // InstallLook::text centres its labels; a section's header lines up with the rows under it
        // instead.
        header->setAlignment(Qt::AlignLeft);
        header->setText(entry.displayName);
        rows->addWidget(header);
        for (const BIOSFileStatus& file : entry.files)
            rows->addWidget(
                InstallLook::fileRow(file, QStringLiteral("xmark.circle.fill"), InstallLook::red()));
        // One missing file is enough: with three files and two found the section gets a button.
        // With no files at all any_of is false, so there is none.
        const bool missing = std::any_of(entry.files.begin(), entry.files.end(),
                                         [](const BIOSFileStatus& file) { return !file.found; });
        if (missing) {
            auto* pick = new QPushButton(pickText);
            pick->setObjectName(QStringLiteral("biosPick"));
            pick->setAutoDefault(false);
            // The lambda holds its own copy of the key, because the entry it comes from is only a
            // reference into the model's list and the button outlives this loop. With the model as
            // context, the connection ends when the model does.
            connect(pick, &QPushButton::clicked, m_model,
                    [model = m_model, key = entry.systemKey] { model->pickAndImport(key); });
            rows->addWidget(pick, 0, Qt::AlignLeft);
        }
        m_sections->addWidget(section);
        // Shown at once, not on the next turn: the old sections are already hidden.
        section->show();
    }
    // Takes up the spare height, so a few sections stay together at the top of the resizable list
    // instead of spreading over it.
    m_sections->addStretch(1);
}

// The label is hidden when there is no message, so its margins leave no empty band under the list.
void BIOSStatusWindow::showError()
{
    const std::optional<QString>& message = m_model->errorMessage();
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

void BIOSStatusWindow::showTexts()
{
    const LocalizationManager& l = m_localization;
    m_title->setText(l.localized(QStringLiteral("bios_status_title")));
    setWindowTitle(m_title->text());
    m_close->setText(l.localized(QStringLiteral("close")));
    m_note->setText(l.localized(QStringLiteral("bios_icloud_note")));
    // The pick buttons get their text when they are created, so a new language reaches them only
    // through a rebuild.
    showEntries();
}
