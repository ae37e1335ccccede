#include "installing/BIOSImportViewModel.h"

#include "core/LocalizationManager.h"
#include "installing/BIOSFileImporter.h"
#include "launching/BIOSRequirements.h"

#include <algorithm>

BIOSImportViewModel::BIOSImportViewModel(const QString& system, const QStringList& expectedFileNames,
                                         OpenPanel& panel, QObject* parent)
    : QObject(parent), m_system(system),
      m_statuses(BIOSFileStatus::check(expectedFileNames, BIOSRequirements::biosLocations(system))),
      m_panel(panel)
{
}

bool BIOSImportViewModel::allFound() const
{
    if (m_statuses.isEmpty())
        return false;
    const auto found = [](const BIOSFileStatus& status) { return status.found; };
    if (BIOSRequirements::needsAllBIOSFiles(m_system))
        return std::all_of(m_statuses.begin(), m_statuses.end(), found);
    return std::any_of(m_statuses.begin(), m_statuses.end(), found);
}

void BIOSImportViewModel::pickAndImportFiles()
{
    setErrorMessage(std::nullopt);
    const QString destination = BIOSRequirements::biosImportDestination(m_system);
    OpenPanel::Options options;
    options.prompt = localizedText(QStringLiteral("bios_import_pick_button"));
    options.allowsMultipleSelection = true;
    const auto picked = m_panel.chooseFiles(options);
    if (!picked)
        return;

    QStringList stillMissing;
    for (const BIOSFileStatus& status : std::as_const(m_statuses)) {
        if (!status.found)
            stillMissing.append(status.expectedName);
    }
    const BIOSFileImporter::Result result =
        BIOSFileImporter::importPickedFiles(*picked, destination, stillMissing);
    setErrorMessage(result.errorMessage);

    // The written files passed the same plausibility rule as the launch, so they are marked found
    // without reading the folders again.
    bool changed = false;
    for (BIOSFileStatus& status : m_statuses) {
        if (!status.found && result.filled.contains(status.expectedName)) {
            status.found = true;
            changed = true;
        }
    }
    if (changed)
        emit statusesChanged();
}

void BIOSImportViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
