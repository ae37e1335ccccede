/*
 * Centres a light grey spinner of twice the standard size on a background the page paints itself,
 * so the black does not depend on the palette.
 */
#include "ui/SpinnerPage.h"

#include "ui/Spinner.h"

#include <QPainter>
#include <QVBoxLayout>

SpinnerPage::SpinnerPage(QWidget* parent) : RoutedPage(parent)
{
    setObjectName(QStringLiteral("spinnerPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new Spinner(2.0, QColor(230, 230, 230)), 0, Qt::AlignCenter);
}

void SpinnerPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}
