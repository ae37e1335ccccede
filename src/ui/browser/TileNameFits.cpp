/*
 * Queues tile names and finds their fonts one at a time from a zero-interval timer, so painting
 * can take place between two fits. A request is answered from the found fonts or joins the queue,
 * and the widgets that asked are updated once the font is stored. Found fonts are kept as long as
 * the object lives.
 */
#include "ui/browser/TileNameFits.h"

#include "ui/browser/ConsoleLogoButton.h"

#include <algorithm>

TileNameFits::TileNameFits(Fit fit, QObject* parent) : QObject(parent), m_fit(std::move(fit))
{
    m_turn.setObjectName(QStringLiteral("tileNameFitTurn"));
    m_turn.setSingleShot(true);
    // Single shot, and started again by its own handler while names wait, so an empty queue costs
    // no wake-ups.
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        fitNext();
        if (!m_waiting.isEmpty())
            m_turn.start();
    });
}

TileNameFits& TileNameFits::shared()
{
    static TileNameFits fits(ConsoleLogoButton::nameFont);
    return fits;
}

QString TileNameFits::keyOf(const QString& name, const QFont& base, qreal width)
{
    return name + QLatin1Char('|') + base.key() + QLatin1Char('|') + QString::number(width);
}

std::optional<QFont> TileNameFits::font(const QString& name, const QFont& base, qreal width,
                                        QWidget* requester)
{
    const QString key = keyOf(name, base, width);
    if (const auto found = m_found.constFind(key); found != m_found.cend())
        return *found;
    auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                [&key](const Waiting& entry) { return entry.key == key; });
    if (waiting == m_waiting.end()) {
        m_waiting.append(Waiting{key, name, base, width, {}});
        // Appending may move the list's storage, so the iterator is taken afresh.
        waiting = m_waiting.end() - 1;
    }
    if (requester && !waiting->requesters.contains(requester))
        waiting->requesters.append(requester);
    if (!m_turn.isActive())
        m_turn.start();
    return std::nullopt;
}

bool TileNameFits::fitNext()
{
    if (m_waiting.isEmpty())
        return false;
    const Waiting next = m_waiting.takeFirst();
    m_found.insert(next.key, m_fit(next.name, next.base, next.width));
    // A widget may be destroyed while its name waits; its QPointer is then null and is skipped.
    for (const QPointer<QWidget>& requester : next.requesters)
        if (requester)
            requester->update();
    return true;
}
