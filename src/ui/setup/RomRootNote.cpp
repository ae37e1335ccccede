/*
 * Notes the stored ROM root and its bookmark and can later write both back, so that a folder
 * choice can be undone.
 */
#include "ui/setup/RomRootNote.h"

#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"

namespace {

std::optional<QString> stored(const QString& key)
{
    // An absent key gives nullopt and one stored empty gives an empty string; putBack() removes
    // the key for the first and writes the second.
    if (!AppPrefs::contains(key))
        return std::nullopt;
    return AppPrefs::string(key).value_or(QString());
}

void putBack(const QString& key, const std::optional<QString>& value)
{
    if (value)
        AppPrefs::setValue(key, *value);
    else
        AppPrefs::remove(key);
}

} // namespace

RomRootNote RomRootNote::take()
{
    RomRootNote note;
    note.m_path = stored(AppPrefs::romRootKey);
    note.m_bookmark = stored(SecurityScopedBookmarkManager::romRootBookmarkKey);
    return note;
}

void RomRootNote::restore() const
{
    putBack(AppPrefs::romRootKey, m_path);
    putBack(SecurityScopedBookmarkManager::romRootBookmarkKey, m_bookmark);
    // The folder chosen since may be cached; the next look reads the bookmark put back.
    SecurityScopedBookmarkManager::invalidate(SecurityScopedBookmarkManager::romRootBookmarkKey);
}
