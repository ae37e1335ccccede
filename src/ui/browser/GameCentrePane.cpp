/*
 * Builds the centre pane and keeps it in step with the pane state. Clicks go to the state, and its
 * change signal redraws the description. A language change rewrites the texts and runs the same
 * refresh that selection changes use. That refresh picks the prompt or the game page, reloads the
 * cover when the game or system differs, and starts a manual search on a worker thread. The
 * search's result decides only whether the manual button shows; a click asks the state for the
 * path afresh.
 */
#include "ui/browser/GameCentrePane.h"

#include "core/LocalizationManager.h"
#include "media/CoverResolver.h"
#include "ui/BuiltInText.h"
#include "ui/Icons.h"
#include "ui/ShownText.h"
#include "ui/WrappingLabel.h"
#include "ui/browser/CoverCarouselView.h"
#include "ui/browser/GamePaneState.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Returned without a parent; the button gets one when the header layout holding it joins the
// description box.
QToolButton* symbolButton(const QString& objectName, const QString& symbol)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(Icons::symbol(symbol));
    return button;
}

// The description's box: grey at 10 % under rounded corners.
class DescriptionBox : public QFrame {
  protected:
    // QFrame's own painting is not called, so only this rounded fill is drawn and no frame line.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Alpha 26 of 255 is about 0.102, hence the 10 %.
        painter.setBrush(QColor(128, 128, 128, 26));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// A manual page drawn in the program, never handed to another application.
void showManualImage(QWidget* parent, const QString& path)
{
    // Made on the heap because open() returns at once while the dialog stays up; WA_DeleteOnClose
    // then frees it, or the parent does if it goes first.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("manualViewer"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QFileInfo(path).fileName());
    auto* layout = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea;
    auto* page = new QLabel;
    // The pixmap must be in the label before setWidget: the scroll area then sizes the label to
    // its hint, the full image, and scrolls whatever exceeds the 900 by 700 window.
    page->setPixmap(QPixmap::fromImage(QImage(path)));
    scroll->setWidget(page);
    layout->addWidget(scroll);
    dialog->resize(900, 700);
    dialog->open();
}

} // namespace

GameCentrePane::GameCentrePane(GamePaneState& state, LocalizationManager& localization,
                               std::shared_ptr<FolderListings> listings, QWidget* parent)
    : QWidget(parent), m_state(state), m_localization(localization), m_stack(new QStackedWidget),
      m_prompt(new QLabel), m_cover(new CoverCarouselView(localization, std::move(listings))),
      m_play(new QPushButton), m_manual(new QPushButton), m_descriptionTitle(new QLabel),
      m_edit(symbolButton(QStringLiteral("editDescription"), QStringLiteral("pencil"))),
      m_save(symbolButton(QStringLiteral("saveDescription"), QStringLiteral("checkmark"))),
      m_cancel(symbolButton(QStringLiteral("cancelDescription"), QStringLiteral("xmark"))),
      m_descriptionBody(new QStackedWidget), m_descriptionText(new WrappingLabel),
      m_editor(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("centrePane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    m_prompt->setObjectName(QStringLiteral("selectGamePrompt"));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setForegroundRole(QPalette::PlaceholderText);
    // The order of adding fixes the page numbers refresh() relies on: 0 is the prompt, 1 the
    // game's content.
    m_stack->addWidget(m_prompt);
    m_stack->addWidget(makeContent());

    connect(m_play, &QPushButton::clicked, &m_state, &GamePaneState::play);
    connect(m_manual, &QPushButton::clicked, this, &GameCentrePane::openManual);
    connect(m_edit, &QToolButton::clicked, &m_state, &GamePaneState::beginEdit);
    // Typing stays in the editor and is not reported to the state, so save and cancel both hand
    // the text over before they end the edit. Swapping the two calls would let the state act on
    // older text.
    connect(m_save, &QToolButton::clicked, &m_state, [this] {
        m_state.setEditedDescription(m_editor->toPlainText());
        m_state.saveEdit();
    });
    connect(m_cancel, &QToolButton::clicked, &m_state, [this] {
        m_state.setEditedDescription(m_editor->toPlainText());
        m_state.cancelEdit();
    });
    connect(&m_state, &GamePaneState::descriptionChanged, this, &GameCentrePane::showDescription);
    // Connected before the retranslate() below, whose refresh can already start a first search.
    connect(&m_manualSearch, &QFutureWatcher<std::optional<QString>>::finished, this,
            &GameCentrePane::manualSearched);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &GameCentrePane::retranslate);
    // Comes last because it also runs refresh(), which needs both pages in the stack and every
    // control built.
    retranslate();
}

// A selected game: the cover, Play and the manual, then the description box.
QWidget* GameCentrePane::makeContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);
    // The cover alone has a stretch factor, so it takes the height the buttons and the description
    // leave over.
    column->addWidget(m_cover, 1);
    column->addLayout(makePlayButtons());
    column->addWidget(makeDescriptionBox());
    return content;
}

QLayout* GameCentrePane::makePlayButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // This stretch and the equal one at the end keep the buttons centred, also when the manual
    // button is hidden.
    buttons->addStretch(1);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setIcon(Icons::symbol(QStringLiteral("play.fill")));
    m_play->setDefault(true);
    QFont headline = m_play->font();
    headline.setBold(true);
    m_play->setFont(headline);
    m_manual->setObjectName(QStringLiteral("manualButton"));
    m_manual->setIcon(Icons::symbol(QStringLiteral("book.fill")));
    buttons->addWidget(m_play);
    buttons->addWidget(m_manual);
    buttons->addStretch(1);
    return buttons;
}

// The title with edit, save and cancel, over the text or its editor.
QWidget* GameCentrePane::makeDescriptionBox()
{
    auto* box = new DescriptionBox;
    box->setObjectName(QStringLiteral("descriptionBox"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    boxColumn->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QFont bold = m_descriptionTitle->font();
    bold.setBold(true);
    m_descriptionTitle->setFont(bold);
    header->addWidget(m_descriptionTitle);
    header->addStretch(1);
    header->addWidget(m_edit);
    header->addWidget(m_save);
    header->addWidget(m_cancel);
    boxColumn->addLayout(header);
    boxColumn->addWidget(makeDescriptionBody());
    return box;
}

QWidget* GameCentrePane::makeDescriptionBody()
{
    auto* reading = new QScrollArea;
    reading->setObjectName(QStringLiteral("descriptionReading"));
    reading->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, which is what makes its text wrap there and scroll
    // only downwards.
    reading->setWidgetResizable(true);
    reading->setFixedHeight(160);
    reading->viewport()->setAutoFillBackground(false);
    reading->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A word too long for a line breaks inside, so the text never scrolls sideways.
    m_descriptionText->setObjectName(QStringLiteral("descriptionText"));
    m_descriptionText->setContentsMargins(0, 4, 0, 4);
    reading->setWidget(m_descriptionText);
    m_descriptionBody->addWidget(reading);
    m_editor->setObjectName(QStringLiteral("descriptionEditor"));
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the editor.
    m_editor->setTabChangesFocus(true);
    m_editor->setMinimumHeight(140);
    m_editor->setMaximumHeight(180);
    m_descriptionBody->addWidget(m_editor);
    return m_descriptionBody;
}

// The list is the same whether or not a control is visible; Qt passes over hidden ones when Tab is
// pressed.
QList<QWidget*> GameCentrePane::tabStops() const
{
    // Edit after save and cancel, in their place: the keyboard goes to it when they hide.
    return {m_play, m_manual, m_save, m_cancel, m_edit, m_editor};
}

void GameCentrePane::retranslate()
{
    m_play->setText(BuiltInText::text(m_localization, QStringLiteral("play"), QStringLiteral("Play")));
    m_manual->setText(BuiltInText::text(m_localization, QStringLiteral("manual"), QStringLiteral("Manuale")));
    m_descriptionTitle->setText(
        BuiltInText::text(m_localization, QStringLiteral("description"), QStringLiteral("Descrizione")));
    m_edit->setToolTip(BuiltInText::text(m_localization, QStringLiteral("edit"), QStringLiteral("Modifica")));
    m_save->setToolTip(BuiltInText::text(m_localization, QStringLiteral("save"), QStringLiteral("Salva")));
    m_cancel->setToolTip(
        BuiltInText::text(m_localization, QStringLiteral("cancel"), QStringLiteral("Annulla")));
    // The prompt and the "no description" text are translated too, but depend on the state, so
    // refresh() sets them.
    refresh();
}

// Can be called at any time, even during an edit or a running search: the cover is not reloaded
// for an unchanged game, and typed text is kept.
void GameCentrePane::refresh()
{
    const std::optional<GamePaneRules::ROMAndCore> chosen = m_state.chosenROM();
    if (!chosen) {
        const auto [key, builtIn] = GamePaneRules::selectPrompt(m_state.currentConsole());
        m_prompt->setText(BuiltInText::text(m_localization, key, builtIn));
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    const QString system = m_state.coverSystem();
    // The system is compared as well, since the same ROM under another system needs its cover
    // looked up anew.
    if (chosen->rom != m_coverROM || system != m_coverSystem) {
        m_coverROM = chosen->rom;
        m_coverSystem = system;
        m_cover->showCover(m_coverROM, m_coverSystem);
    }
    const std::optional<Game> game = m_state.selectedGame();
    searchManual(game ? game->rom : QString());
    showDescription();
}

void GameCentrePane::searchManual(const QString& romPath)
{
    // Another game's button goes at once; the same game's stays until the search says otherwise.
    if (romPath != m_manualROM)
        m_manual->setVisible(false);
    m_manualROM = romPath;
    // Tested before the empty path, so that clearing the game during a search also discards the
    // running result. With A being searched, asking for B and then C only overwrites the path:
    // when A ends, C is searched and B never is.
    if (m_manualSearching) {
        m_manualAgain = true;
        return;
    }
    if (romPath.isEmpty()) {
        m_manual->setVisible(false);
        return;
    }
    m_manualSearching = true;
    // The lambda holds its own copy of the path, so the worker touches no member of this widget.
    m_manualSearch.setFuture(QtConcurrent::run([romPath] { return CoverResolver::findManual(romPath); }));
}

void GameCentrePane::manualSearched()
{
    // Must be cleared before searchManual() is called again, or that call would only set the
    // repeat flag and no search would start.
    m_manualSearching = false;
    // The flag is reset as it is read. When it was set, the finished result is dropped unread, as
    // a newer request has come in since.
    if (std::exchange(m_manualAgain, false)) {
        searchManual(m_manualROM);
        return;
    }
    m_manual->setVisible(m_manualSearch.result().has_value());
}

void GameCentrePane::mediaInstalled(const QString& romPath)
{
    // Called directly because refresh() skips an unchanged ROM. It also runs while the prompt is
    // up, so the hidden cover is current when that game is selected again. The refresh that
    // follows repeats the manual search.
    if (!m_coverROM.isEmpty() && romPath == m_coverROM)
        m_cover->showCover(m_coverROM, m_coverSystem);
    refresh();
}

void GameCentrePane::showDescription()
{
    const bool editing = m_state.isEditingDescription();
    m_edit->setVisible(!editing);
    m_save->setVisible(editing);
    m_cancel->setVisible(editing);
    if (editing) {
        // The editor is filled only on entering the edit, while the reading page is still current.
        // A later call during the same edit, such as after a language change, leaves the typed
        // text alone.
        if (m_descriptionBody->currentIndex() != 1)
            m_editor->setPlainText(m_state.editedDescription());
        m_descriptionBody->setCurrentIndex(1);
        return;
    }
    // Going back to page 0 also makes the next edit load its text from the state again.
    m_descriptionBody->setCurrentIndex(0);
    const std::optional<QString> text = m_state.shownDescription();
    m_descriptionText->setText(text ? ShownText::of(*text)
                                    : BuiltInText::text(m_localization,
                                                        QStringLiteral("no_description_available"),
                                                        QStringLiteral("No description available")));
}

void GameCentrePane::openManual()
{
    const std::optional<QString> path = m_state.manualPath();
    if (!path)
        return;
    switch (GamePaneState::manualKind(*path)) {
    case GamePaneState::ManualKind::image:
        showManualImage(this, *path);
        break;
    case GamePaneState::ManualKind::pdf:
        // fromLocalFile keeps characters such as # or % in a file name as part of the path; the
        // system's default application then opens the PDF.
        QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
        break;
    case GamePaneState::ManualKind::none:
        break;
    }
}
