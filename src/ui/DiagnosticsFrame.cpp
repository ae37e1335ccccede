/*
 * Builds the common top of a dialog, a header row and a divider, in a vertical layout installed on
 * that dialog. The constructor leaves the title and the button blank, so setTexts() must run
 * before they show anything, and it can run again with other texts.
 */
#include "ui/DiagnosticsFrame.h"

#include "ui/Icons.h"
#include "ui/ProminentButton.h"
#include "ui/TextStyle.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The label and the button start without a parent; the dialog takes them over once the header
// joins its layout, so the frame itself deletes nothing.
DiagnosticsFrame::DiagnosticsFrame(QDialog& dialog, QSize size, const QString& symbol, const QString& name)
    : m_dialog(dialog), m_layout(new QVBoxLayout(&dialog)), m_title(new QLabel), m_close(new QPushButton)
{
    dialog.setFixedSize(size);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(Icons::label(symbol, dialog.palette().color(QPalette::Highlight), 22));
    m_title->setObjectName(name + QStringLiteral("Title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setFont(TextStyle::font(TextStyle::Style::title, m_title->font()));
    header->addWidget(m_title);
    header->addStretch(1);
    m_close->setObjectName(name + QStringLiteral("Close"));
    makeProminent(m_close);
    header->addWidget(m_close);
    m_layout->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_layout->addWidget(divider);

    QObject::connect(m_close, &QPushButton::clicked, &dialog, &QDialog::reject);
}

void DiagnosticsFrame::setTexts(const QString& title, const QString& close)
{
    m_title->setText(title);
    m_dialog.setWindowTitle(title);
    m_close->setText(close);
}
