#pragma once

#include "launching/OverlayDiagnostics.h"

#include <QObject>
#include <QString>

#include <optional>

// One opening of the overlay report: loading until the grouped reports arrive, then the three
// sections. A result that arrives after closing is dropped.
class OverlayDiagnosticsState : public QObject {
    Q_OBJECT
  public:
    explicit OverlayDiagnosticsState(QObject* parent = nullptr);

    bool isLoading() const { return !m_result.has_value(); }
    const std::optional<OverlayDiagnostics::GroupedReports>& result() const { return m_result; }
    // Entries over every group of the missing section.
    int missingCount() const;

    // A group's label: the system and its entry count.
    static QString groupLabel(const QString& system, qsizetype count);

    void setResult(OverlayDiagnostics::GroupedReports result);
    void close();
    bool isClosed() const { return m_closed; }

  signals:
    void changed();

  private:
    std::optional<OverlayDiagnostics::GroupedReports> m_result;
    bool m_closed = false;
};
