#pragma once

#include <QList>
#include <QString>

#include <optional>

class LocalizationManager;

// The game browser's sort orders, stored by raw value under "gameBrowserSortOption".
class LibrarySortOption {
  public:
    enum Value {
        defaultOrder,
        titleAZ,
        titleZA,
        yearNewest,
        yearOldest,
        ratingHighest,
        ratingLowest,
        lastPlayed,
        mostPlayed,
    };

    inline static const QString preferenceKey = QStringLiteral("gameBrowserSortOption");

    constexpr LibrarySortOption(Value value) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    friend constexpr bool operator==(LibrarySortOption a, LibrarySortOption b)
    {
        return a.m_value == b.m_value;
    }

    // The nine options in menu order.
    static const QList<LibrarySortOption>& allCases();
    // Exact, case-sensitive match of a raw value.
    static std::optional<LibrarySortOption> fromRawValue(const QString& rawValue);
    // What the browser reads from the stored text: anything unknown is the default order.
    static LibrarySortOption parseStored(const std::optional<QString>& stored);

    QString rawValue() const;
    QString labelKey() const;
    QString builtInLabel() const;
    // The table's text, or the built-in label when the table lacks the key.
    QString displayName(const LocalizationManager& localization) const;

  private:
    Value m_value;
};
