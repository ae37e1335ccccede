/*
 * Shows one system's BIOS files in a dialog and lets the user pick the missing ones. The
 * constructor builds the widgets once and connects them to a BIOSImportViewModel, which holds the
 * statuses and the last error. A click on the pick button goes to the model, whose signals come
 * back to showFiles and showError, so the widgets hold no state of their own. A language change
 * only runs showTexts.
 */
#include "ui/install/BIOSImportSheet.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/ProminentButton.h"
#include "ui/QtOpenPanel.h"
#include "ui/RetiredWidgets.h"
#include "ui/install/InstallLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using InstallLook::Style;

BIOSImportSheet::BIOSImportSheet(const QString& system, const QStringList& expectedFileNames,
                                 LocalizationManager& localization, OpenPanel* panel, QWidget* parent)
    : QDialog(parent), m_localization(localization)
{
    // A panel passed in stays the caller's and has to outlive the sheet, because the model keeps
    // referring to it. One made here is owned by m_ownPanel.
    if (!panel) {
        m_ownPanel = std::make_unique<QtOpenPanel>(this);
        panel = m_ownPanel.get();
    }
    m_model = new BIOSImportViewModel(system, expectedFileNames, *panel, this);
    setObjectName(QStringLiteral("biosImportSheet"));
    setMinimumSize(minimumWidth, minimumHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* toolbar = new QHBoxLayout;
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("biosImportClose"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press the close
    // button.
    m_close->setAutoDefault(false);
    m_title = InstallLook::text(Style::headline, false, QStringLiteral("biosImportNavTitle"));
    toolbar->addWidget(m_close);
    toolbar->addWidget(m_title, 1);
    toolbar->addSpacing(m_close->sizeHint().width());
    outer->addLayout(toolbar);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    outer->addLayout(layout, 1);
    layout->addWidget(Icons::label(QStringLiteral("square.and.arrow.down.on.square"),
                                   palette().color(QPalette::Highlight), 44),
                      0, Qt::AlignHCenter);
    m_headline = InstallLook::text(Style::headline, false, QStringLiteral("biosImportHeadline"));
    m_explanation = InstallLook::text(Style::subheadline, true, QStringLiteral("biosImportExplanation"));
    m_note = InstallLook::text(Style::caption, true, QStringLiteral("biosImportNote"));
    layout->addWidget(m_headline);
    layout->addWidget(m_explanation);
    layout->addWidget(m_note);

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("biosImportFiles"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the tint and the rounded corners do not spread to the rows
    // inside it.
    box->setStyleSheet(
        QStringLiteral("#biosImportFiles { background: rgba(128, 128, 128, 20); border-radius: 8px; }"));
    m_files = new QVBoxLayout(box);
    m_files->setContentsMargins(12, 12, 12, 12);
    m_files->setSpacing(6);
    layout->addWidget(box);

    m_error = InstallLook::text(Style::caption, false, QStringLiteral("biosImportError"));
    InstallLook::recolour(m_error, InstallLook::red());
    layout->addWidget(m_error);
    m_allFound = InstallLook::text(Style::subheadline, false, QStringLiteral("biosImportAllFound"));
    InstallLook::recolour(m_allFound, InstallLook::green());
    layout->addWidget(m_allFound);
    m_ok = new QPushButton;
    m_ok->setObjectName(QStringLiteral("biosImportOk"));
    makeProminent(m_ok);
    m_pick = new QPushButton;
    m_pick->setObjectName(QStringLiteral("biosImportPick"));
    makeProminent(m_pick);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    layout->addWidget(m_pick, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pick, &QPushButton::clicked, m_model, &BIOSImportViewModel::pickAndImportFiles);
    connect(m_model, &BIOSImportViewModel::statusesChanged, this, &BIOSImportSheet::showFiles);
    connect(m_model, &BIOSImportViewModel::errorMessageChanged, this, &BIOSImportSheet::showError);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &BIOSImportSheet::showTexts);

    // The connections above only bring later changes, so the first state is drawn by hand. This
    // comes last because the three methods write to widgets that must exist by then.
    showTexts();
    showFiles();
    showError();
}

// As a child of the sheet the model would otherwise be deleted in the QObject destructor, which
// runs after the members, m_ownPanel among them, are gone. Deleting it here also takes it off the
// sheet's list of children, so it is not deleted twice.
BIOSImportSheet::~BIOSImportSheet()
{
    // The model refers to the panel: it goes first.
    delete m_model;
}

// Rebuilds every row from the model instead of updating single ones; the old rows go first, or
// each change would add another set below them.
void BIOSImportSheet::showFiles()
{
    RetiredWidgets::retireItems(*m_files);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (const BIOSFileStatus& status : m_model->statuses()) {
        QWidget* row = InstallLook::fileRow(status, QStringLiteral("xmark.circle"), secondary);
        m_files->addWidget(row);
        // A widget added to a visible parent is otherwise shown only on a later turn of the event
        // loop. addWidget has already made the row a child of the box, so this does not open it as
        // a window of its own.
        row->show();
    }
    // One answer drives the success text and both buttons, so OK and pick are never offered
    // together. With two files expected and one found, the pick button stays and OK remains
    // hidden.
    const bool allFound = m_model->allFound();
    m_allFound->setVisible(allFound);
    m_ok->setVisible(allFound);
    m_pick->setVisible(!allFound);
}

void BIOSImportSheet::showError()
{
    const std::optional<QString>& message = m_model->errorMessage();
    m_error->setText(message.value_or(QString()));
    // A hidden label takes no room in the layout, so without an error there is no gap above the
    // buttons.
    m_error->setVisible(message.has_value());
}

// Covers the texts that depend on the language; the file rows and the error come from the model
// and are left as they are.
void BIOSImportSheet::showTexts()
{
    const LocalizationManager& l = m_localization;
    m_title->setText(l.localized(QStringLiteral("bios_import_nav_title")));
    setWindowTitle(m_title->text());
    m_close->setText(l.localized(QStringLiteral("close")));
    m_headline->setText(l.localized(QStringLiteral("bios_import_title_format"), {m_model->system()}));
    m_explanation->setText(l.localized(QStringLiteral("bios_import_explanation")));
    m_note->setText(l.localized(QStringLiteral("bios_icloud_note")));
    m_allFound->setText(l.localized(QStringLiteral("bios_import_all_found")));
    m_ok->setText(l.localized(QStringLiteral("ok")));
    m_pick->setText(l.localized(QStringLiteral("bios_import_pick_button")));
}
