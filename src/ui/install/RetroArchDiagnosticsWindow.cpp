#include "ui/install/RetroArchDiagnosticsWindow.h"

#include "core/LocalizationManager.h"
#include "launching/RetroArchDiagnostics.h"
#include "ui/Icons.h"
#include "ui/ProminentButton.h"
#include "ui/install/InstallLook.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

RetroArchDiagnosticsWindow::RetroArchDiagnosticsWindow(LocalizationManager& localization, Report report,
                                                       QWidget* parent)
    : QDialog(parent), m_localization(localization),
      m_report(report ? std::move(report) : [] { return RetroArchDiagnostics::diagnostics(); })
{
    setObjectName(QStringLiteral("retroArchDiagnostics"));
    setFixedSize(windowWidth, windowHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->addWidget(
        Icons::label(QStringLiteral("wrench.and.screwdriver"), palette().color(QPalette::Highlight), 22));
    m_title = InstallLook::text(InstallLook::Style::title, false, QStringLiteral("diagnosticsTitle"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setWordWrap(false);
    header->addWidget(m_title);
    header->addStretch(1);
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("diagnosticsClose"));
    makeProminent(m_close);
    header->addWidget(m_close);
    layout->addLayout(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("diagnosticsText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_text, 1);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &RetroArchDiagnosticsWindow::rebuild);
    rebuild();
}

void RetroArchDiagnosticsWindow::rebuild()
{
    m_title->setText(m_localization.localized(QStringLiteral("diagnose_retroarch")));
    setWindowTitle(m_title->text());
    m_close->setText(m_localization.localized(QStringLiteral("close")));
    m_text->setPlainText(m_report());
}
