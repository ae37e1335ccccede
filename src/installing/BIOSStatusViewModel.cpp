/*
 * Keeps a list of systems with their BIOS files and imports the missing ones. The static rows are
 * turned into definitions on each call, with custom folders worked out afresh; refresh() builds
 * the entries from them and uses the BIOS rules where a row sets no names or folders of its own.
 * pickAndImport() goes from a system key to its entry, hands the missing names and the destination
 * to the importer, and updates only the files that were written.
 */
#include "installing/BIOSStatusViewModel.h"

#include "core/SetAndEmit.h"
#include "core/SystemTable.h"
#include "installing/BIOSFileImporter.h"
#include "launching/BIOSRequirements.h"

#include <algorithm>

namespace {

// The window's systems in order: the section title, the system (its name from the system table),
// an example ROM path for the rules that choose the names by the ROM's extension, and for
// Dreamcast its optional files, looked for in "dc" below each BIOS system folder.
struct Row {
    const char* title;
    ConsoleType::Value system;
    const char* romPathHint = nullptr;
    QStringList fileNames = {};
    QString subfolder = {};
};

const Row rows[] = {
    {"Neo Geo (Arcade)", ConsoleType::neogeo},
    {"Amiga", ConsoleType::amiga},
    {"Amiga CD32", ConsoleType::amigacd32},
    {"PlayStation (PSX)", ConsoleType::psx},
    {"Sega Saturn", ConsoleType::saturn},
    {"Sega CD / Mega CD", ConsoleType::segacd},
    {"PC-Engine CD / TurboGrafx-CD", ConsoleType::pcenginecd, "/dummy.chd"},
    {"Famicom Disk System", ConsoleType::famicom},
    {"3DO", ConsoleType::threedo},
    {"Dreamcast (optional)",
     ConsoleType::dreamcast,
     nullptr,
     {QStringLiteral("dc_boot.bin"), QStringLiteral("dc_flash.bin")},
     QStringLiteral("dc")},
    {"Sega NAOMI", ConsoleType::naomi},
    {"Sega NAOMI 2", ConsoleType::naomi2},
};

} // namespace

QList<BIOSStatusViewModel::Definition> BIOSStatusViewModel::definitions()
{
    QList<Definition> list;
    for (const Row& row : rows) {
        Definition definition{QString::fromUtf8(row.title), SystemTable::of(row.system).system, std::nullopt,
                              std::nullopt, std::nullopt};
        if (row.romPathHint)
            definition.romPathHint = QString::fromLatin1(row.romPathHint);
        if (!row.fileNames.isEmpty())
            definition.customFileNames = row.fileNames;
        // With a BIOS folder "/x" and the subfolder "dc" this yields "/x/dc". The order of the
        // BIOS folders is kept, and it matters because the first one receives imports.
        if (!row.subfolder.isEmpty()) {
            QStringList folders;
            for (const QString& folder : BIOSRequirements::biosSystemDirectories())
                folders.append(folder + QLatin1Char('/') + row.subfolder);
            // Set even when there are no BIOS folders, so the list can be empty;
            // importDestination() tests for that before calling first().
            definition.customLocations = folders;
        }
        list.append(definition);
    }
    return list;
}

BIOSStatusViewModel::BIOSStatusViewModel(OpenPanel& panel, QObject* parent) : QObject(parent), m_panel(panel)
{
    // This emits entriesChanged() before anything can be connected to the new object, so its owner
    // reads entries() once after construction.
    refresh();
}

void BIOSStatusViewModel::refresh()
{
    QList<SystemEntry> entries;
    for (const Definition& definition : definitions()) {
        // value_or evaluates its argument either way, so the BIOS rules are asked even when custom
        // names win.
        const QStringList names = definition.customFileNames.value_or(BIOSRequirements::expectedBIOSFileNames(
            definition.systemKey, definition.romPathHint, std::nullopt));
        const QStringList folders =
            definition.customLocations.value_or(BIOSRequirements::biosLocations(definition.systemKey));
        // Each refresh makes new ids, here and for the files in check(), so an id kept from before
        // no longer matches a row.
        entries.append(SystemEntry{QUuid::createUuid(), definition.displayName, definition.systemKey,
                                   BIOSFileStatus::check(names, folders)});
    }
    // The list is replaced only once it is complete, so m_entries does not hold a half-built
    // result.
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
    const auto entry = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&systemKey](const SystemEntry& e) { return e.systemKey == systemKey; });
    if (entry == m_entries.cend())
        return;
    // The position is kept instead of the iterator: a refresh() during the dialog would replace
    // the list and leave the iterator dangling, while the fixed order of the rows keeps the index
    // on the same system.
    const qsizetype index = entry - m_entries.cbegin();
    const QStringList missing = BIOSFileStatus::missingNames(entry->files);
    if (missing.isEmpty())
        return;
    const auto result = BIOSFileImporter::pickAndImport(m_panel, importDestination(systemKey), missing);
    if (!result)
        return;
    setErrorMessage(result->errorMessage);
    // Only the written names change; the refresh button reads everything again.
    if (BIOSFileStatus::markFound(m_entries[index].files, result->filled))
        emit entriesChanged();
}

void BIOSStatusViewModel::setErrorMessage(const std::optional<QString>& message)
{
    SetAndEmit::assign(m_errorMessage, message, this, &BIOSStatusViewModel::errorMessageChanged);
}
