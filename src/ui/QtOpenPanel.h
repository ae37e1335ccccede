#pragma once

#include "platform/OpenPanel.h"

#include <QPointer>
#include <QWidget>

// The open panel as a modal QFileDialog over the given window, opening where files were last chosen
// (the home folder at first).
class QtOpenPanel : public OpenPanel {
  public:
    explicit QtOpenPanel(QWidget* parent = nullptr);

    std::optional<QStringList> chooseFiles(const Options& options) override;

  private:
    QPointer<QWidget> m_parent;
};
