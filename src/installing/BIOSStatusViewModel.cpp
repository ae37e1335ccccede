#include "installing/BIOSStatusViewModel.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "core/SystemTable.h"
#include "installing/BIOSFileImporter.h"
#include "launching/BIOSRequirements.h"

#include <algorithm>

const QList<BIOSStatusViewModel::Definition>& BIOSStatusViewModel::definitions()
{
    static const QList<Definition> all = [] {
        QList<Definition> list;
        for (const SystemEntry* e : SystemTable::inOrderOf(&SystemEntry::biosStatusOrder)) {
            Definition definition{e->biosStatusTitle, e->system, std::nullopt, std::nullopt, std::nullopt};
            if (!e->biosStatusRomHint.isEmpty())
                definition.romPathHint = e->biosStatusRomHint;
            if (!e->biosStatusFiles.isEmpty())
                definition.customFileNames = e->biosStatusFiles;
            if (!e->biosStatusSubfolder.isEmpty()) {
                QStringList folders;
                for (const QString& folder : BIOSRequirements::biosSystemDirectories())
                    folders.append(folder + QLatin1Char('/') + e->biosStatusSubfolder);
                definition.customLocations = folders;
            }
            list.append(definition);
        }
        return list;
    }();
    return all;
}

BIOSStatusViewModel::BIOSStatusViewModel(OpenPanel& panel, QObject* parent) : QObject(parent), m_panel(panel)
{
    refresh();
}

void BIOSStatusViewModel::refresh()
{
    QList<SystemEntry> entries;
    for (const Definition& definition : definitions()) {
        const QStringList names = definition.customFileNames.value_or(BIOSRequirements::expectedBIOSFileNames(
            definition.systemKey, definition.romPathHint, std::nullopt));
        const QStringList folders =
            definition.customLocations.value_or(BIOSRequirements::biosLocations(definition.systemKey));
        entries.append(SystemEntry{QUuid::createUuid(), definition.displayName, definition.systemKey,
                                   BIOSFileStatus::check(names, folders)});
    }
    m_entries = entries;
    emit entriesChanged();
}

QString BIOSStatusViewModel::importDestination(const QString& systemKey)
{
    for (const Definition& definition : definitions()) {
        if (definition.systemKey == systemKey && definition.customLocations &&
            !definition.customLocations->isEmpty())
            return definition.customLocations->first();
    }
    return BIOSRequirements::biosImportDestination(systemKey);
}

void BIOSStatusViewModel::pickAndImport(const QString& systemKey)
{
    setErrorMessage(std::nullopt);
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&systemKey](const SystemEntry& e) { return e.systemKey == systemKey; });
    if (entry == m_entries.end())
        return;
    QStringList missing;
    for (const BIOSFileStatus& file : std::as_const(entry->files))
        if (!file.found)
            missing.append(file.expectedName);
    if (missing.isEmpty())
        return;

    OpenPanel::Options options;
    options.prompt = localizedText(QStringLiteral("bios_import_pick_button"));
    options.allowsMultipleSelection = true;
    const auto picked = m_panel.chooseFiles(options);
    if (!picked)
        return;
    const BIOSFileImporter::Result result =
        BIOSFileImporter::importPickedFiles(*picked, importDestination(systemKey), missing);
    setErrorMessage(result.errorMessage);

    // Only the written names change; the refresh button reads everything again.
    const qsizetype index = entry - m_entries.begin();
    bool changed = false;
    for (BIOSFileStatus& file : m_entries[index].files) {
        if (!file.found && result.filled.contains(file.expectedName)) {
            file.found = true;
            changed = true;
        }
    }
    if (changed)
        emit entriesChanged();
}

void BIOSStatusViewModel::setErrorMessage(const std::optional<QString>& message)
{
    SetAndEmit::assign(m_errorMessage, message, this, &BIOSStatusViewModel::errorMessageChanged);
}
