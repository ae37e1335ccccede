/*
 * Asks for one existing file and gives its path, or nothing when the dialog is cancelled or the
 * selection is empty.
 */
#include "ui/main/QtExecutablePrompt.h"

#include <QFileDialog>

QtExecutablePrompt::QtExecutablePrompt(QWidget* parent) : m_parent(parent) {}

std::optional<QString> QtExecutablePrompt::chooseExecutable(const QString& title, const QString& startFolder)
{
    // The guarded pointer reads null once the window is gone; the dialog then has no parent.
    QFileDialog dialog(m_parent, title, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Only programs are offered; folders stay visible to move around.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
