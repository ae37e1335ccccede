/*
 * Shows a text report in a read-only dialog. The constructor sets up the frame and the text box,
 * and rebuild then fills both; a language change runs rebuild again, which calls the report
 * function anew instead of keeping its last text.
 */
#include "ui/install/RetroArchDiagnosticsWindow.h"

#include "core/LocalizationManager.h"
#include "launching/RetroArchDiagnostics.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

RetroArchDiagnosticsWindow::RetroArchDiagnosticsWindow(LocalizationManager& localization, Report report,
                                                       QWidget* parent)
    : QDialog(parent), m_localization(localization),
      m_report(report ? std::move(report) : [] { return RetroArchDiagnostics::diagnostics(); }),
      m_frame(*this, QSize(windowWidth, windowHeight), QStringLiteral("wrench.and.screwdriver"),
              QStringLiteral("diagnostics"))
{
    setObjectName(QStringLiteral("retroArchDiagnostics"));

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("diagnosticsText"));
    m_text->setReadOnly(true);
    // Set after setReadOnly, which assigns interaction flags of its own and would replace these.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setFrameShape(QFrame::NoFrame);
    m_frame.layout()->addWidget(m_text, 1);

    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &RetroArchDiagnosticsWindow::rebuild);
    // Has to come after m_text is created, since rebuild writes to it.
    rebuild();
}

void RetroArchDiagnosticsWindow::rebuild()
{
    m_frame.setTexts(m_localization.localized(QStringLiteral("diagnose_retroarch")),
                     m_localization.localized(QStringLiteral("close")));
    // The report runs right here, so the window waits for it, and an existing selection is lost
    // when the text is replaced.
    m_text->setPlainText(m_report());
}
