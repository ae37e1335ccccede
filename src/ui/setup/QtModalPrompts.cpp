/*
 * Shows the folder picker and the alerts as blocking Qt dialogs. Both prompts take the same path:
 * find the window to sit over, run exec(), bring that window back to the front, then turn the
 * dialog's result into the caller's value.
 */
#include "ui/setup/QtModalPrompts.h"

#include "core/AppPrefs.h"
#include "ui/AlertFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The window a prompt was shown over comes back to the front, whatever the window system
// chose to show after the dialog.
void bringBack(const QPointer<QWidget>& window)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

} // namespace

QString QtModalPrompts::startFolder(const std::optional<QString>& romRoot, const QString& home)
{
    // A stored root that is blank or no longer a folder falls through to the home folder.
    // Otherwise "/roms/ " comes back as "/roms", trimmed and without the closing slash.
    if (romRoot && !romRoot->trimmed().isEmpty() && QFileInfo(romRoot->trimmed()).isDir())
        return QDir::cleanPath(romRoot->trimmed());
    return home;
}

QWidget* QtModalPrompts::owner() const
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : m_parent.data();
}

std::optional<QString> QtModalPrompts::chooseFolder(const FolderRequest& request)
{
    // Taken before the dialog opens, because afterwards the dialog itself would be the active
    // window. The guarded pointer turns null if the window is deleted while exec() runs.
    const QPointer<QWidget> window = owner();
    QFileDialog dialog(window, request.message);
    dialog.setObjectName(QStringLiteral("romFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Without a prompt of its own the button keeps the dialog's word for it.
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setDirectory(startFolder(AppPrefs::romRootPath(), QDir::homePath()));
    const int result = dialog.exec();
    bringBack(window);
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

int QtModalPrompts::showAlert(const AlertRequest& request)
{
    const QPointer<QWidget> window = owner();
    QMessageBox box(QMessageBox::Information, QString(), request.messageText, QMessageBox::NoButton, window);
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
    // With a single button, Escape gives the same answer as that button, index 0.
    if (!buttons.isEmpty())
        box.setEscapeButton(buttons.last());
    AlertFit::fit(box);
    box.exec();
    bringBack(window);
    // The index follows the request's order, not the order on screen; a result that matches no
    // listed button gives -1.
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}
