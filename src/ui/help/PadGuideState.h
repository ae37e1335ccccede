#pragma once

#include "ui/help/PadGuideCatalog.h"

#include <QObject>

#include <optional>

// What the controller guide window shows: the controller picked in the sidebar and the guide
// picked among its pictures. A newly picked controller starts at its first guide.
class PadGuideState : public QObject {
    Q_OBJECT
  public:
    explicit PadGuideState(QList<PadGuideController> catalog = PadGuideCatalog::controllers(),
                           QObject* parent = nullptr);

    const QList<PadGuideController>& catalog() const { return m_catalog; }

    std::optional<QString> selectedController() const { return m_selectedController; }
    void setSelectedController(const std::optional<QString>& id);
    std::optional<QString> selectedGuide() const { return m_selectedGuide; }
    void setSelectedGuide(const std::optional<QString>& id);

    // The selected controller, when the selection names one.
    std::optional<PadGuideController> controller() const;
    // The chosen guide of that controller, else its first one.
    std::optional<PadGuide> guide() const;

  signals:
    void changed();

  private:
    QList<PadGuideController> m_catalog;
    std::optional<QString> m_selectedController;
    std::optional<QString> m_selectedGuide;
};
