#pragma once

#include "installing/BIOSFileStatus.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The drawing helpers the install and BIOS windows share: plain texts in the sheet styles and a
// BIOS file row.
namespace InstallLook {

enum class Style { title, headline, body, subheadline, caption };

QColor green();
QColor red();

// A plain-text label in the style; secondary texts take the palette's placeholder colour.
QLabel* text(Style style, bool secondary, const QString& objectName);
void recolour(QLabel* label, const QColor& colour);
// A BIOS file: a green check when found, else the missing symbol in its tint, then the name in
// the monospaced font.
QWidget* fileRow(const BIOSFileStatus& file, const QString& missingSymbol, const QColor& missingTint);

} // namespace InstallLook
