/*
 * Builds a message box from an alert description: first the texts, then the buttons, then the
 * Escape and default buttons picked from their roles. Each button is mapped to its action, and a
 * click looks the action up and passes it to the callback.
 */
#include "ui/main/AlertBox.h"

#include "ui/AlertFit.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPushButton>

namespace {

// A plain button falls out of the switch to the accept role at the end.
QMessageBox::ButtonRole roleOf(MainWindowAlert::Role role)
{
    switch (role) {
    case MainWindowAlert::Role::cancel:
        return QMessageBox::RejectRole;
    case MainWindowAlert::Role::destructive:
        return QMessageBox::DestructiveRole;
    case MainWindowAlert::Role::plain:
        break;
    }
    return QMessageBox::AcceptRole;
}

} // namespace

AlertBox::AlertBox(const MainWindowAlert& alert, Act act, QWidget* parent) : QMessageBox(parent)
{
    setObjectName(QStringLiteral("mainWindowAlert"));
    setWindowTitle(QStringLiteral("Zorvane"));
    setIcon(QMessageBox::Warning);
    // Crash, load and decoding messages come from outside: never markup.
    setTextFormat(Qt::PlainText);
    setText(alert.title);
    setInformativeText(alert.text);
    // Runs after both texts are set, because the title's label is found by comparing its text.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        if (label->text() == alert.title) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
    }
    QAbstractButton* escape = nullptr;
    QPushButton* preferred = nullptr;
    QHash<QAbstractButton*, MainWindowAlert::Action> actions;
    // A cancel button becomes the default wherever it stands; without one the first plain button
    // does. Destructive followed by plain gives plain, and a destructive button is never picked
    // here.
    for (const MainWindowAlert::Button& wanted : alert.buttons) {
        QPushButton* button = addButton(wanted.label, roleOf(wanted.role));
        if (wanted.role == MainWindowAlert::Role::cancel) {
            escape = button;
            preferred = button;
        } else if (!preferred && wanted.role == MainWindowAlert::Role::plain) {
            preferred = button;
        }
        actions.insert(button, wanted.action);
    }
    // Before the box closes, so the action comes before the reset of what opened it.
    connect(this, &QMessageBox::buttonClicked, this, [act, actions](QAbstractButton* button) {
        // The callback may be empty; then a click just closes the box.
        if (act && actions.contains(button))
            act(actions.value(button));
    });
    if (!escape && buttons().size() == 1)
        escape = buttons().constFirst();
    if (escape)
        setEscapeButton(escape);
    if (preferred)
        setDefaultButton(preferred);
    // Comes last, when the texts, fonts and buttons that decide the size are in place.
    AlertFit::fit(*this);
}

// Compares the exact text and returns null if no button has it.
QAbstractButton* AlertBox::buttonLabelled(const QString& label) const
{
    for (QAbstractButton* button : buttons())
        if (button->text() == label)
            return button;
    return nullptr;
}
