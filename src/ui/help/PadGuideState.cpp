/*
 * Keeps the selection as two optional ids and looks them up in the catalog on demand. Each real
 * change emits changed, after which listeners read the state again.
 */
#include "ui/help/PadGuideState.h"

PadGuideState::PadGuideState(QList<PadGuideController> catalog, QObject* parent)
    : QObject(parent), m_catalog(std::move(catalog))
{
    if (!m_catalog.isEmpty())
        m_selectedController = m_catalog.first().id;
}

void PadGuideState::setSelectedController(const std::optional<QString>& id)
{
    // Choosing the current controller again returns here, so it doesn't lose the chosen guide.
    if (id == m_selectedController)
        return;
    m_selectedController = id;
    // Reset before the signal, so no listener sees the new controller together with a guide of the
    // old one.
    m_selectedGuide.reset();
    emit changed();
}

void PadGuideState::setSelectedGuide(const std::optional<QString>& id)
{
    if (id == m_selectedGuide)
        return;
    m_selectedGuide = id;
    emit changed();
}

std::optional<PadGuideController> PadGuideState::controller() const
{
    if (!m_selectedController)
        return std::nullopt;
    for (const PadGuideController& controller : m_catalog) {
        if (controller.id == *m_selectedController)
            return controller;
    }
    return std::nullopt;
}

std::optional<PadGuide> PadGuideState::guide() const
{
    const std::optional<PadGuideController> selected = controller();
    if (!selected || selected->guides.isEmpty())
        return std::nullopt;
    for (const PadGuide& guide : selected->guides) {
        // With no guide chosen, or an id this controller lacks, nothing matches and the first
        // guide is used.
        if (m_selectedGuide && guide.id == *m_selectedGuide)
            return guide;
    }
    return selected->guides.first();
}
