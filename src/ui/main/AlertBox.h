#pragma once

#include "ui/main/MainWindowAlert.h"

#include <QMessageBox>

#include <functional>

// A main-window alert as a message box: the title in bold over the text, both plain text, one
// button per alert button. A button runs its action, then the box closes; Escape is the cancel
// button (the only button when there is one).
class AlertBox : public QMessageBox {
    Q_OBJECT
  public:
    using Act = std::function<void(MainWindowAlert::Action)>;

    AlertBox(const MainWindowAlert& alert, Act act, QWidget* parent = nullptr);

    // The button whose label is `label` (tests).
    QAbstractButton* buttonLabelled(const QString& label) const;
};
