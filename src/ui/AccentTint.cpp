/*
 * Puts the accent and a readable placeholder colour into the application palette: at construction,
 * when the preference changes and when the palette changes from outside. Every path ends in
 * `apply`, which edits a copy of the current palette and sets it back. Setting it sends a palette
 * change to the application again, which the event filter sees; `m_applying` keeps that from
 * starting another round.
 */
#include "ui/AccentTint.h"

#include "ui/Appearance.h"
#include "ui/Preferences.h"
#include "ui/TextContrast.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScopedValueRollback>

namespace {

// The disabled group is left out, so its placeholder text stays as the theme has it.
constexpr QPalette::ColorGroup shownGroups[] = {QPalette::Active, QPalette::Inactive};

QColor secondaryText(const QPalette& palette, QPalette::ColorGroup group)
{
    return TextContrast::secondaryText(palette.color(group, QPalette::WindowText),
                                       palette.color(group, QPalette::Window));
}

} // namespace

AccentTint::AccentTint(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == AccentColor::preferenceKey)
            apply();
    });
    apply();
    qApp->installEventFilter(this);
}

AccentTint::~AccentTint()
{
    qApp->removeEventFilter(this);
}

bool AccentTint::eventFilter(QObject* watched, QEvent* event)
{
    // A theme that turns light or dark brings a new window colour: the secondary text follows.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying) {
        // The palette is judged by comparing colours, not by the event alone: a change that leaves
        // the placeholder text right sets no new palette. One differing group is enough, as
        // `apply` redoes both.
        const QPalette palette = QApplication::palette();
        for (const QPalette::ColorGroup group : shownGroups)
            if (palette.color(group, QPalette::PlaceholderText) != secondaryText(palette, group)) {
                apply();
                break;
            }
    }
    return QObject::eventFilter(watched, event);
}

void AccentTint::apply()
{
    const QScopedValueRollback applying(m_applying, true);
    m_current =
        AccentColor::fromRawValue(m_preferences.string(AccentColor::preferenceKey).value_or(QString()))
            .value_or(AccentColorOption::cyan);
    // Roles set here are pinned; every other role keeps following the platform's theme.
    QPalette palette = QApplication::palette();
    const QColor accent = Appearance::accentColor(m_current);
    // Without a group, `setColor` covers the disabled group as well, unlike the loop below.
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, TextContrast::textOn(accent));
    for (const QPalette::ColorGroup group : shownGroups)
        palette.setColor(group, QPalette::PlaceholderText, secondaryText(palette, group));
    QApplication::setPalette(palette);
}
