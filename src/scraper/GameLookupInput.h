#pragma once

#include <QString>

// What a game identification looks for: a ROM, by its file name (and, when the caller has it, the
// library's path of the file, so that a disc image can be hashed), or a term the user typed, which
// is only ever a name.
class GameLookupInput {
  public:
    // `fileName` is read as a path: only its last component counts.
    static GameLookupInput rom(const QString& fileName, const QString& romPath = {});
    static GameLookupInput term(const QString& text);

    bool isTerm() const { return m_isTerm; }
    // The ROM's file name, or the term as typed.
    const QString& name() const { return m_name; }
    // Empty for a term and for a ROM given without its path.
    const QString& romPath() const { return m_romPath; }

  private:
    GameLookupInput(bool isTerm, QString name, QString romPath);

    bool m_isTerm;
    QString m_name;
    QString m_romPath;
};
