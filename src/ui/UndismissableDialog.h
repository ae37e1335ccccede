#pragma once

#include <QDialog>

// A sheet that only its own buttons close: no close button, Esc and the window manager's
// close are ignored. Its buttons call accept() or done().
class UndismissableDialog : public QDialog {
    Q_OBJECT
  public:
    explicit UndismissableDialog(QWidget* parent = nullptr);

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
};
