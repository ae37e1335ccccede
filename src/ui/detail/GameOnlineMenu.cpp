/*
 * Builds the button, its menu and the two message boxes through which the user starts online
 * actions. Menu entries call the actions object directly, and its signals come back to present a
 * registered sheet or to swap the button for a spinner. The confirmation box then confirms or
 * cancels the pending re-download, and the callback registered with a sheet clears the state
 * behind it. The constructor creates the entries without text; retranslate fills them in and finds
 * them by their position in the menu.
 */
#include "ui/detail/GameOnlineMenu.h"

#include "core/LocalizationManager.h"
#include "ui/AlertFit.h"
#include "ui/Icons.h"
#include "ui/ShownText.h"
#include "ui/Spinner.h"
#include "ui/WindowPresenter.h"
#include "ui/detail/GameOnlineActions.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

namespace {

// Titles and outside texts are shown as they stand, never as markup.
void plainLabels(QMessageBox& box)
{
    // Reaches just the labels that exist at the call. The box creates the label for its
    // informative text when that text is set, so this has to run after the texts are in place.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

QMessageBox* confirmation(GameOnlineActions* actions, const LocalizationManager& localization,
                          QWidget* window)
{
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("redownloadConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    // The sheet can be asked for after its panel has gone; a bare box is returned then, as there
    // is nothing to confirm.
    if (!actions)
        return box;
    const QString title = actions->text(QStringLiteral("redownload_all_media_confirm_title"),
                                        QStringLiteral("Download everything again?"));
    box->setWindowTitle(title);
    box->setText(title);
    const std::optional<Game> game = actions->redownloadPending();
    // The title is left empty if the request is no longer pending when the box is built.
    box->setInformativeText(actions->confirmationMessage(game ? ShownText::of(game->titolo) : QString()));
    plainLabels(*box);
    QPushButton* cancel =
        box->addButton(localization.localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("redownloadCancel"));
    QPushButton* confirm = box->addButton(actions->text(QStringLiteral("redownload_all_media_confirm_action"),
                                                        QStringLiteral("Download again and overwrite")),
                                          QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("redownloadConfirm"));
    // Cancel answers both Enter and Escape, so overwriting the files takes a deliberate choice of
    // the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    AlertFit::fit(*box);
    // The actions object may be destroyed while the box is open, hence the guarded pointer. The
    // plain `confirm` pointer is valid here because the button belongs to the box that sends the
    // signal. A click on anything but that button counts as a cancel.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [actions = QPointer<GameOnlineActions>(actions), confirm](QAbstractButton* clicked) {
                         if (!actions)
                             return;
                         if (clicked == confirm)
                             actions->confirmRedownload();
                         else
                             actions->cancelRedownload();
                     });
    return box;
}

// Has a single button and no click handler: the result is cleared by the callback registered with
// the sheet. Without an actions object it still gives a box, with the built-in title and no
// message.
QMessageBox* resultAlert(GameOnlineActions* actions, const LocalizationManager& localization, QWidget* window)
{
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("wikidataResult"));
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    const QString title =
        actions ? actions->text(QStringLiteral("wikidata_single_title"), QStringLiteral("Wikidata"))
                : QStringLiteral("Wikidata");
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(actions ? actions->wikidataResult().value_or(QString()) : QString());
    plainLabels(*box);
    QPushButton* ok = box->addButton(localization.localized(QStringLiteral("ok")), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("wikidataResultOk"));
    box->setDefaultButton(ok);
    AlertFit::fit(*box);
    return box;
}

} // namespace

GameOnlineMenu::GameOnlineMenu(GameOnlineActions& actions, const LocalizationManager& localization,
                               WindowPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_localization(localization), m_presenter(presenter)
{
    setObjectName(QStringLiteral("onlineActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Created without a parent; adding it to the row's layout makes it a child of this widget,
    // which then owns it. The same goes for the button below.
    m_spinner = new Spinner(0.6);
    m_spinner->setObjectName(QStringLiteral("onlineActionsBusy"));
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_button = new QToolButton;
    m_button->setObjectName(QStringLiteral("onlineActionsButton"));
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(18, 18));
    // A press opens the menu at once, so the button needs no click action of its own.
    m_button->setPopupMode(QToolButton::InstantPopup);
    // The menu's own arrow would add to the symbol.
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    row->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_menu = new QMenu(m_button);
    m_menu->setObjectName(QStringLiteral("onlineActionsMenu"));
    // The order in which entries are added is a contract with retranslate: media is 0, the region
    // submenu 1, the re-download 2 and Wikidata 3. Inserting or moving an entry means changing the
    // indexes there.
    QAction* media = m_menu->addAction(QString());
    media->setObjectName(QStringLiteral("downloadMedia"));
    connect(media, &QAction::triggered, &m_actions, &GameOnlineActions::downloadMedia);
    m_regions = m_menu->addMenu(QString());
    m_regions->setObjectName(QStringLiteral("coverRegionMenu"));
    for (const QString& code : GameOnlineActions::coverRegions()) {
        QAction* region = m_regions->addAction(QString());
        region->setObjectName(QStringLiteral("coverRegion_") + code);
        // The code travels with the entry so that retranslate can work out its label again.
        region->setData(code);
        // Capturing `this` holds because the entry belongs to the menu and is destroyed with this
        // widget. The code is copied, as the lambda outlasts the loop.
        connect(region, &QAction::triggered, &m_actions, [this, code] { m_actions.downloadCover(code); });
    }
    QAction* redownload = m_menu->addAction(QString());
    redownload->setObjectName(QStringLiteral("redownloadAllMedia"));
    connect(redownload, &QAction::triggered, &m_actions, &GameOnlineActions::askRedownload);
    QAction* wikidata = m_menu->addAction(QString());
    wikidata->setObjectName(QStringLiteral("downloadWikidata"));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its task object. The outcome arrives through the signals connected below.
    connect(wikidata, &QAction::triggered, &m_actions, [this] { m_actions.runWikidata(); });
    m_button->setMenu(m_menu);

    // Each panel registers the same sheets; a later panel's rows replace an earlier one's.
    const QPointer<GameOnlineActions> state(&m_actions);
    // The registered functions can outlast this widget, so they hold the actions object weakly and
    // do not capture `this`. The localization is captured by reference and has to outlive the
    // registration.
    m_presenter.registerSheet(
        confirmationSheetId,
        [state, &localization](QWidget* window, const QVariant&) {
            return confirmation(state, localization, window);
        },
        [state] {
            // After a confirmation the pending game has already been taken out, so this has
            // nothing left to cancel and the started run goes on.
            if (state)
                state->cancelRedownload();
        });
    m_presenter.registerSheet(
        resultSheetId,
        [state, &localization](QWidget* window, const QVariant&) {
            return resultAlert(state, localization, window);
        },
        [state] {
            if (state)
                state->clearWikidataResult();
        });
    // The signal also comes when the request is emptied; the test keeps that from presenting the
    // sheet again.
    connect(&m_actions, &GameOnlineActions::redownloadPendingChanged, this, [this] {
        if (m_actions.redownloadPending())
            m_presenter.present(confirmationSheetId);
    });
    connect(&m_actions, &GameOnlineActions::wikidataResultChanged, this, [this] {
        if (m_actions.wikidataResult())
            m_presenter.present(resultSheetId);
    });
    connect(&m_actions, &GameOnlineActions::runningWikidataChanged, this, &GameOnlineMenu::showRunning);
    // Both calls need the finished menu, button and spinner, so they come last.
    retranslate();
    showRunning();
}

void GameOnlineMenu::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The button's icon is drawn in a palette colour and would keep the old one after a theme
    // change. The texts are set again along with it.
    if (event->type() == QEvent::PaletteChange)
        retranslate();
}

void GameOnlineMenu::showRunning()
{
    const bool running = m_actions.isRunningWikidata();
    // The menu can't be opened during a Wikidata run, which holds back the ScreenScraper entries
    // too. Button and spinner trade places in the row.
    m_button->setEnabled(!running);
    m_spinner->setVisible(running);
    m_button->setVisible(!running);
}

void GameOnlineMenu::retranslate()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_button->setIcon(Icons::symbol(QStringLiteral("arrow.down.circle"), secondary));
    // Tooltips that look like markup are rendered as rich text; the conversion escapes the text so
    // that it shows as written.
    m_button->setToolTip(Qt::convertFromPlainText(
        m_actions.text(QStringLiteral("download_this_game"), QStringLiteral("Download this game only"))));
    const QList<QAction*> items = m_menu->actions();
    items[0]->setText(m_actions.text(QStringLiteral("download_this_game_screenscraper"),
                                     QStringLiteral("Download media (ScreenScraper)")));
    items[0]->setIcon(Icons::symbol(QStringLiteral("photo.on.rectangle.angled")));
    // The submenu's entry, index 1, takes its text and icon from the submenu itself, so it is not
    // set through `items`.
    m_regions->setTitle(m_actions.text(QStringLiteral("cover_region_menu"), QStringLiteral("Cover region")));
    m_regions->setIcon(Icons::symbol(QStringLiteral("globe.europe.africa")));
    for (QAction* region : m_regions->actions())
        region->setText(m_actions.regionText(region->data().toString()));
    items[2]->setText(m_actions.text(QStringLiteral("redownload_all_media_this_game"),
                                     QStringLiteral("Download everything again and overwrite")));
    items[2]->setIcon(Icons::symbol(QStringLiteral("arrow.triangle.2.circlepath")));
    items[3]->setText(m_actions.text(QStringLiteral("download_this_game_wikidata"),
                                     QStringLiteral("Complete data (Wikidata)")));
    items[3]->setIcon(Icons::symbol(QStringLiteral("globe")));
}
