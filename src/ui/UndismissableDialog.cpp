/*
 * Shuts out the two ways a user can leave a QDialog without a button: Esc, which calls reject(),
 * and the close event.
 */
#include "ui/UndismissableDialog.h"

#include <QCloseEvent>

UndismissableDialog::UndismissableDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void UndismissableDialog::reject() {}

void UndismissableDialog::closeEvent(QCloseEvent* event)
{
    // Once hidden, the dialog lets a close event through.
    if (isVisible())
        event->ignore();
}
