/*
 * Builds the labels, colours and BIOS file rows that several windows share, so that they look
 * alike. The functions keep no state and return widgets without a parent; the caller has to put
 * them into a layout or give them an owner. fileRow uses the two colours defined here, and
 * recolour works on labels that text has made.
 */
#include "ui/install/InstallLook.h"

#include "ui/Icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

namespace InstallLook {

QColor green()
{
    return QColor(0x34, 0xc7, 0x59);
}

QColor red()
{
    return QColor(0xff, 0x3b, 0x30);
}

QLabel* text(Style style, bool secondary, const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    // Plain text keeps angle brackets in a name or message from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    // The sizes scale the label's own font: from 10 points a title gets 14, a headline 11, a
    // subheadline 9.5 and a caption 8.5.
    switch (style) {
    case Style::title:
        font.setPointSizeF(font.pointSizeF() * 1.4);
        font.setBold(true);
        break;
    case Style::headline:
        font.setPointSizeF(font.pointSizeF() * 1.1);
        font.setBold(true);
        break;
    case Style::body:
        break;
    case Style::subheadline:
        font.setPointSizeF(font.pointSizeF() * 0.95);
        break;
    case Style::caption:
        font.setPointSizeF(font.pointSizeF() * 0.85);
        break;
    }
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void recolour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // A secondary label draws with the placeholder role, so the new WindowText colour would not
    // show on it without this.
    label->setForegroundRole(QPalette::WindowText);
}

QWidget* fileRow(const BIOSFileStatus& file, const QString& missingSymbol, const QColor& missingTint)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("biosFile_") + file.expectedName);
    // Lets the row's state be read from the widget without looking at its icon.
    row->setProperty("found", file.found);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(file.found ? Icons::label(QStringLiteral("checkmark.circle.fill"), green(), 16)
                                 : Icons::label(missingSymbol, missingTint, 16));
    auto* name = new QLabel(file.expectedName);
    name->setTextFormat(Qt::PlainText);
    name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(name, 1);
    return row;
}

} // namespace InstallLook
