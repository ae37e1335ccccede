#include "ui/main/QtUpdateAlerts.h"

#include "ui/AlertFit.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QCoro::Task<int> QtUpdateAlerts::show(UpdateAlert alert)
{
    QPointer<QMessageBox> box = new QMessageBox(m_window);
    box->setObjectName(QStringLiteral("updateAlert"));
    box->setWindowTitle(QStringLiteral("Zorvane"));
    // Release notes come from the web: never markup, never links.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.text);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        // An address in the text can be copied.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (label->text() == alert.title) {
            // The title stands out as in a desktop alert.
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
    }
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // The first button accepts; the others (and Escape, through the last) decline.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.append(box->addButton(alert.buttons[i], role));
    }
    if (!buttons.isEmpty()) {
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box->setEscapeButton(buttons.last());
    }
    AlertFit::fit(*box);
    box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (!box)
        co_return -1;
    const int chosen = static_cast<int>(buttons.indexOf(box->clickedButton()));
    box->deleteLater();
    co_return chosen;
}
