#pragma once

#include <QString>

class QLabel;

// A label that shows its text as it stands (never as markup), its font scaled and made bold on
// request, in the secondary text colour on request.
QLabel* plainLabel(const QString& text, qreal scale = 1.0, bool bold = false, bool secondary = false);
