/*
 * Holds one system's BIOS rows and runs imports into them. The disk is checked once, at
 * construction; after that, pickAndImportFiles() passes the names still missing to the importer
 * and folds the written ones back into the rows.
 */
#include "installing/BIOSImportViewModel.h"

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
    // all_of is true for an empty list, so without this a system with no expected files would
    // count as complete.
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
    const auto result = BIOSFileImporter::pickAndImport(
        m_panel, BIOSRequirements::biosImportDestination(m_system), BIOSFileStatus::missingNames(m_statuses));
    if (!result)
        return;
    // One batch can both fail and succeed, so the error is shown and the files that got in are
    // still marked below.
    setErrorMessage(result->errorMessage);
    // The written files passed the same plausibility rule as the launch, so they are marked found
    // without reading the folders again.
    if (BIOSFileStatus::markFound(m_statuses, result->filled))
        emit statusesChanged();
}

void BIOSImportViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
