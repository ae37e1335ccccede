/*
 * Keeps the reports in an optional that doubles as the loading flag; counts and labels are worked
 * out on request.
 */
#include "ui/settings/OverlayDiagnosticsState.h"

OverlayDiagnosticsState::OverlayDiagnosticsState(QObject* parent) : QObject(parent) {}

int OverlayDiagnosticsState::missingCount() const
{
    // Zero also stands for still loading.
    if (!m_result)
        return 0;
    qsizetype count = 0;
    for (const auto& group : m_result->missing)
        count += group.items.size();
    return int(count);
}

QString OverlayDiagnosticsState::groupLabel(const QString& system, qsizetype count)
{
    return QStringLiteral("%1 (%2)").arg(system).arg(count);
}

void OverlayDiagnosticsState::setResult(OverlayDiagnostics::GroupedReports result)
{
    if (m_closed)
        return;
    m_result = std::move(result);
    emit changed();
}

void OverlayDiagnosticsState::close()
{
    // Only later results are refused; one already held stays readable.
    m_closed = true;
}
