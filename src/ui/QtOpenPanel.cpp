#include "ui/QtOpenPanel.h"

#include <QFileDialog>

QtOpenPanel::QtOpenPanel(QWidget* parent) : m_parent(parent) {}

std::optional<QStringList> QtOpenPanel::chooseFiles(const Options& options)
{
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    if (!options.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, options.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}
