#include "ui/AccentTint.h"

#include "ui/Appearance.h"
#include "ui/Preferences.h"

#include <QApplication>
#include <QPalette>

AccentTint::AccentTint(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == AccentColor::preferenceKey)
            apply();
    });
    apply();
}

void AccentTint::apply()
{
    m_current =
        AccentColor::fromRawValue(m_preferences.string(AccentColor::preferenceKey).value_or(QString()))
            .value_or(AccentColorOption::cyan);
    // Only the highlight is set; every other role keeps following the platform's theme.
    QPalette palette;
    palette.setColor(QPalette::Highlight, Appearance::accentColor(m_current));
    QApplication::setPalette(palette);
}
