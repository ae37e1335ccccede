#include "ui/QtOpenPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The folder of the last files chosen in this run (the GUI thread's alone).
QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QtOpenPanel::QtOpenPanel(QWidget* parent) : m_parent(parent) {}

std::optional<QStringList> QtOpenPanel::chooseFiles(const Options& options)
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    if (!options.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, options.prompt);
    // Not the program's working folder: where the user last chose files, else the home folder.
    const bool known = !lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir();
    dialog.setDirectory(known ? lastFolder() : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        lastFolder() = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen;
}
