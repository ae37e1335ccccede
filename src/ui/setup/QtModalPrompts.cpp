#include "ui/setup/QtModalPrompts.h"

#include "ui/AlertFit.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

std::optional<QString> QtModalPrompts::chooseFolder(const FolderRequest& request)
{
    QFileDialog dialog(m_parent, request.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

int QtModalPrompts::showAlert(const AlertRequest& request)
{
    QMessageBox box(QMessageBox::Information, QString(), request.messageText, QMessageBox::NoButton,
                    m_parent);
    box.setInformativeText(request.informativeText);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        // The first button accepts; the others (and Escape, through the last) decline.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QAbstractButton* button = box.addButton(request.buttons[i], role);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(qobject_cast<QPushButton*>(button));
    }
    if (!buttons.isEmpty())
        box.setEscapeButton(buttons.last());
    AlertFit::fit(box);
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}
