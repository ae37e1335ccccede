/*
 * Builds the input of an identification, cutting a ROM's given name down to its last path
 * component.
 */
#include "scraper/GameLookupInput.h"

GameLookupInput::GameLookupInput(bool isTerm, QString name, QString romPath)
    : m_isTerm(isTerm), m_name(std::move(name)), m_romPath(std::move(romPath))
{
}

GameLookupInput GameLookupInput::rom(const QString& fileName, const QString& romPath)
{
    QString path = fileName;
    // Slashes at the end go first: "a/b.iso/" gives "b.iso" instead of an empty name.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return GameLookupInput(false, path.section(u'/', -1), romPath);
}

GameLookupInput GameLookupInput::term(const QString& text)
{
    return GameLookupInput(true, text, {});
}
