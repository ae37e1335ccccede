/*
 * Lays a half-transparent black layer with a centred panel over the parent widget. No layout
 * places the overlay: it takes the parent's size itself and follows it through an event filter.
 */
#include "ui/main/LoadingLibraryOverlay.h"

#include "core/LocalizationManager.h"
#include "ui/DarkPanel.h"
#include "ui/Spinner.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

LoadingLibraryOverlay::LoadingLibraryOverlay(LocalizationManager& localization, QWidget* parent)
    : QWidget(parent), m_localization(localization)
{
    setObjectName(QStringLiteral("loadingLibraryOverlay"));
    auto* panel = new DarkPanel(0.95, 16);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addWidget(new Spinner(1.5, Qt::white), 0, Qt::AlignHCenter);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("loadingLibraryText"));
    QFont font = m_text->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    m_text->setFont(font);
    // The white is fixed and does not follow the application's palette.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(palette);
    column->addWidget(m_text, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below centre the panel vertically.
    outer->addStretch();
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addStretch();

    // Used for the first text and for each language change.
    const auto retitle = [this] {
        m_text->setText(m_localization.localized(QStringLiteral("loading_library")));
    };
    retitle();
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, retitle);
    // The parent is used without a check, so it must not be null. raise() puts the overlay above
    // the siblings that exist now; one created later would be stacked over it.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

bool LoadingLibraryOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed and not consumed, so the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

void LoadingLibraryOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 128 out of 255 dims by about half. The panel is a child widget and is painted
    // afterwards, on top.
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}
