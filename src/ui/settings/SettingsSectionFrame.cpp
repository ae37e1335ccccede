/*
 * Stacks a header label, a framed box and a caption label in one column, and hands out the box's
 * layout so that callers add their own rows. The labels start empty; the setters fill them and can
 * be called again, for instance after a change of language.
 */
#include "ui/settings/SettingsSectionFrame.h"

#include "ui/install/InstallLook.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

SettingsSectionFrame::SettingsSectionFrame(QWidget* parent) : QWidget(parent)
{
    // A group takes the height of its rows; the window's form spreads no space into it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_header = InstallLook::text(InstallLook::Style::headline, false, QStringLiteral("sectionHeader"));
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_header);

    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    m_rows = new QVBoxLayout(box);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(8);
    layout->addWidget(box);

    m_footer = InstallLook::text(InstallLook::Style::caption, true, QStringLiteral("sectionFooter"));
    m_footer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_footer->hide();
    layout->addWidget(m_footer);
}

void SettingsSectionFrame::setHeader(const QString& text)
{
    m_header->setText(text);
}

void SettingsSectionFrame::setFooter(const QString& text)
{
    m_footer->setText(text);
    // An empty text hides the label, so the column keeps no gap for it under the box.
    m_footer->setVisible(!text.isEmpty());
}
