#pragma once

#include "platform/OpenPanel.h"

#include <QPointer>
#include <QWidget>

// The open panel as a modal QFileDialog over the given window.
class QtOpenPanel : public OpenPanel {
  public:
    explicit QtOpenPanel(QWidget* parent = nullptr);

    std::optional<QStringList> chooseFiles(const Options& options) override;

  private:
    QPointer<QWidget> m_parent;
};
