/*
 * Fills a warning box with its texts when it is constructed and acts on the answer through
 * buttonClicked. Only the reset button reaches the library; any other way out leaves the
 * statistics alone. The library is held by reference in that handler, so it must outlive the box.
 */
#include "ui/stats/ResetStatsConfirmation.h"

#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "ui/AlertFit.h"
#include "ui/BuiltInText.h"
#include "ui/ShownText.h"

#include <QLabel>
#include <QPushButton>

ResetStatsConfirmation::ResetStatsConfirmation(GameLibraryManager& library,
                                               const LocalizationManager& localization, const QUuid& gameId,
                                               QWidget* parent)
    : QMessageBox(parent), m_gameId(gameId)
{
    setObjectName(QStringLiteral("resetStatsConfirmation"));
    setIcon(QMessageBox::Warning);
    setTextFormat(Qt::PlainText);
    const QString title = BuiltInText::text(localization, QStringLiteral("confirm_reset_game_stats_title"),
                                            QStringLiteral("Reset Stats?"));
    setWindowTitle(title);
    setText(title);
    // An id the library doesn't know gives an empty title, and the box still opens.
    const std::optional<Game> game = library.game(gameId);
    setInformativeText(message(localization, game ? ShownText::of(game->titolo) : QString()));
    // A title is shown as it stands, never as markup.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        if (label->text() == title) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
    }
    m_reset = addButton(
        BuiltInText::text(localization, QStringLiteral("reset_game_stats"), QStringLiteral("Reset Stats")),
        QMessageBox::DestructiveRole);
    m_reset->setObjectName(QStringLiteral("resetStatsConfirm"));
    m_cancel = addButton(localization.localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("resetStatsCancel"));
    // Enter on the freshly opened box cancels, so a reset takes a deliberate choice.
    setDefaultButton(m_cancel);
    AlertFit::fit(*this);
    // Named outright so that Escape and closing the window count as Cancel too.
    setEscapeButton(m_cancel);
    connect(this, &QMessageBox::buttonClicked, this, [this, &library](QAbstractButton* clicked) {
        // Compares the button itself, not its role or text, so translations have no effect here.
        if (clicked == m_reset)
            library.resetStats(m_gameId);
    });
}

QString ResetStatsConfirmation::message(const LocalizationManager& localization, const QString& title)
{
    return BuiltInText::format(
        localization, QStringLiteral("confirm_reset_game_stats_message"),
        QStringLiteral("This will reset playtime, open count, and last played date for "
                       "\"%@\". This action cannot be undone."),
        {title});
}
