/*
 * Builds the widgets of a game's detail panel once and afterwards only updates them from the panel
 * state. Typing, star changes and button clicks go to the state, whose signals come back to
 * refresh(), showForm() or retranslate(). A stacked widget switches between the missing-game page
 * and the content, and within the content the information rows and the edit form take turns. The
 * arcade core picker feeds a combo box that replaces the plain core field when the edited system
 * calls for it.
 */
#include "ui/detail/GameInfoPanel.h"

#include "core/LocalizationManager.h"
#include "ui/AppContext.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"
#include "ui/ScrollSafeComboBox.h"
#include "ui/detail/ArcadeCorePicker.h"
#include "ui/detail/GameLowerRow.h"
#include "ui/detail/GameOnlineActions.h"
#include "ui/detail/GameOnlineMenu.h"
#include "ui/detail/PanelCard.h"
#include "ui/detail/RatingScale.h"
#include "ui/detail/StarRatingView.h"
#include "ui/detail/VideoPreviewView.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Field = GameEditForm::Field;
using InfoRow = GameInfoPanelState::InfoRow;

constexpr int labelColumnWidth = 130;
constexpr int pressFieldWidth = 80;
const QColor favoriteRed(255, 59, 48);
const QColor completedGreen(52, 199, 89);

// Indexed by the enum's value, so the names must stay in the order of Field; a field added in the
// middle needs its name at the same place.
QString fieldName(Field field)
{
    static const char* const names[] = {"originalTitle", "year",        "developer",   "system",
                                        "core",          "development", "gameModes",   "genre",
                                        "origin",        "publisher",   "releaseDate", "pressScore"};
    return QStringLiteral("edit_") + QLatin1String(names[int(field)]);
}

QString rowName(InfoRow row)
{
    static const char* const names[] = {"originalTitle", "year",   "developer",   "system", "gameModes",
                                        "genre",         "origin", "releaseDate", "rating", "pressScore"};
    return QStringLiteral("info_") + QLatin1String(names[int(row)]);
}

// Made without a parent; the layout it is added to hands it to the widget that owns the layout.
QToolButton* makeActionButton(const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

// The state must exist before the online actions and the core picker, which both dereference it
// here. Members are initialised in the order the class declares them, whatever the order of this
// list.
GameInfoPanel::GameInfoPanel(AppContext& context, WindowPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_context(context), m_presenter(presenter),
      m_state(new GameInfoPanelState(context.library, context.localization, {}, this)),
      m_online(new GameOnlineActions(*m_state, context.localization,
                                     GameOnlineRunners::live(context.library, presenter), m_state)),
      m_corePicker(new ArcadeCorePicker(
          *m_state,
          [online = m_online](const QString& fileName, std::function<void()> closed) {
              // Without an installer nothing happens, and the closing callback is not called
              // either.
              if (online->runners().installCore)
                  online->runners().installCore(fileName, std::move(closed));
          },
          CoreResolver::currentCoreFolders, m_state))
{
    setObjectName(QStringLiteral("gameInfoPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    m_pages = new QStackedWidget;
    // The order sets the page numbers refresh() uses: 0 for the missing game, 1 for the content.
    m_pages->addWidget(makeMissingView());
    m_pages->addWidget(makeContent());
    layout->addWidget(m_pages);

    connect(m_state, &GameInfoPanelState::gameChanged, this, &GameInfoPanel::refresh);
    connect(m_state, &GameInfoPanelState::editingChanged, this, &GameInfoPanel::refresh);
    connect(m_state, &GameInfoPanelState::formChanged, this, &GameInfoPanel::showForm);
    connect(m_state, &GameInfoPanelState::textsChanged, this, &GameInfoPanel::retranslate);
    // Comes last because it writes to widgets built above, and it ends in refresh(), which gives
    // the panel its first contents.
    retranslate();
}

void GameInfoPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The grey symbols take the palette's secondary colour.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

QWidget* GameInfoPanel::makeMissingView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("gameMissingView"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    auto* symbol = new QLabel;
    symbol->setPixmap(
        Icons::symbol(QStringLiteral("exclamationmark.triangle"), secondary).pixmap(QSize(44, 44)));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    m_missingText = new QLabel;
    m_missingText->setObjectName(QStringLiteral("gameMissingText"));
    m_missingText->setTextFormat(Qt::PlainText);
    m_missingText->setAlignment(Qt::AlignCenter);
    m_missingText->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_missingText);
    column->addStretch(1);
    return view;
}

QWidget* GameInfoPanel::makeContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeInfoCard());
    column->addWidget(makeVideoSection());
    column->addWidget(makeLowerRow());
    // The stretch takes up spare height, so the sections stay together at the top.
    column->addStretch(1);
    return content;
}

// The title, the action row, the information rows or the edit form, and the completed label.
QWidget* GameInfoPanel::makeInfoCard()
{
    m_infoCard = new PanelCard;
    m_infoCard->setObjectName(QStringLiteral("infoCard"));
    QVBoxLayout* card = m_infoCard->column();
    m_cardTitle = new QLabel;
    m_cardTitle->setObjectName(QStringLiteral("infoCardTitle"));
    m_cardTitle->setTextFormat(Qt::PlainText);
    m_cardTitle->setAlignment(Qt::AlignCenter);
    QFont headline = m_cardTitle->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_cardTitle->setFont(headline);
    card->addWidget(m_cardTitle);
    card->addLayout(makeActionRow());
    // The rows and the form both stay in the card for good; refresh() shows one and hides the
    // other.
    m_infoRows = makeInfoRows();
    card->addWidget(m_infoRows);
    m_editForm = makeEditForm();
    card->addWidget(m_editForm);
    card->addWidget(makeCompletedRow());
    return m_infoCard;
}

// Edit (or save), favorite and completed, then the online actions' menu.
QHBoxLayout* GameInfoPanel::makeActionRow()
{
    m_actionRow = new QHBoxLayout;
    m_actionRow->setObjectName(QStringLiteral("actionRow"));
    m_actionRow->setSpacing(4);
    m_actionRow->addStretch(1);
    m_edit = makeActionButton(QStringLiteral("editButton"));
    m_favorite = makeActionButton(QStringLiteral("favoriteButton"));
    m_completed = makeActionButton(QStringLiteral("completedButton"));
    m_actionRow->addWidget(m_edit);
    m_actionRow->addWidget(m_favorite);
    m_actionRow->addWidget(m_completed);
    m_onlineMenu = new GameOnlineMenu(*m_online, m_context.localization, m_presenter);
    m_actionRow->addWidget(m_onlineMenu);
    // One button does both jobs, so the mode is looked up at the time of the click and not when
    // connecting.
    connect(m_edit, &QToolButton::clicked, m_state, [this] {
        if (m_state->isEditing())
            m_state->save();
        else
            m_state->startEditing();
    });
    connect(m_favorite, &QToolButton::clicked, m_state, &GameInfoPanelState::toggleFavorite);
    connect(m_completed, &QToolButton::clicked, m_state, &GameInfoPanelState::toggleCompleted);
    return m_actionRow;
}

// A green seal beside the completed text, on the right.
QWidget* GameInfoPanel::makeCompletedRow()
{
    m_completedRow = new QWidget;
    m_completedRow->setObjectName(QStringLiteral("completedLabel"));
    auto* completed = new QHBoxLayout(m_completedRow);
    completed->setContentsMargins(0, 0, 0, 0);
    completed->setSpacing(4);
    completed->addStretch(1);
    auto* seal = new QLabel;
    seal->setPixmap(
        Icons::symbol(QStringLiteral("checkmark.circle.fill"), completedGreen).pixmap(QSize(16, 16)));
    completed->addWidget(seal);
    m_completedText = new QLabel;
    m_completedText->setTextFormat(Qt::PlainText);
    // The palette is copied and set on this label alone, so other text keeps its colour.
    QPalette green = m_completedText->palette();
    green.setColor(QPalette::WindowText, completedGreen);
    m_completedText->setPalette(green);
    completed->addWidget(m_completedText);
    return m_completedRow;
}

// Starts as an empty container that holds the preview's place between the card and the lower row
// until videoPreview() fills it.
QWidget* GameInfoPanel::makeVideoSection()
{
    m_videoSection = new QWidget;
    m_videoSection->setObjectName(QStringLiteral("videoSection"));
    auto* video = new QVBoxLayout(m_videoSection);
    video->setContentsMargins(0, 0, 0, 0);
    return m_videoSection;
}

// The preview is created at the first call and put into the waiting section; later calls return
// the same one.
VideoPreviewView* GameInfoPanel::videoPreview()
{
    if (!m_videoPreview) {
        m_videoPreview =
            new VideoPreviewView(*m_state, m_context.localization, VideoPreviewState::Seams::standard());
        m_videoSection->layout()->addWidget(m_videoPreview);
    }
    return m_videoPreview;
}

// Filled by the statistics card on the left and the note column on the right.
QWidget* GameInfoPanel::makeLowerRow()
{
    m_lowerRow = new QWidget;
    m_lowerRow->setObjectName(QStringLiteral("lowerRow"));
    auto* lower = new QHBoxLayout(m_lowerRow);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(12);
    lower->setAlignment(Qt::AlignTop);
    m_lowerRowView = new GameLowerRow(m_context, m_presenter, *m_state);
    lower->addWidget(m_lowerRowView);
    return m_lowerRow;
}

// Lists the stops in visual order, including those now hidden: Qt passes over hidden widgets when
// tabbing, so the list need not change when editing starts or the core box replaces its field.
QList<QWidget*> GameInfoPanel::tabStops() const
{
    QList<QWidget*> stops{m_edit, m_favorite, m_completed, m_onlineMenu->button()};
    for (int i = 0; i <= int(Field::releaseDate); ++i) {
        stops.append(m_fields[size_t(i)]);
        if (Field(i) == Field::core)
            stops.append(m_coreBox);
    }
    // The press score is left out of the loop because the rating editor comes before it in the
    // form.
    stops << m_ratingEditor << m_fields[size_t(Field::pressScore)];
    // The member is tested directly, since calling videoPreview() here would create the preview
    // just to list its stops.
    if (m_videoPreview)
        stops.append(m_videoPreview->tabStops());
    stops.append(m_lowerRowView->tabStops());
    return stops;
}

QLabel* GameInfoPanel::makeRowLabel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // One width for every label lines up the values in a column; a label too long for it wraps.
    label->setFixedWidth(labelColumnWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* GameInfoPanel::makeInfoRows()
{
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("infoRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int i = 0; i < GameInfoPanelState::infoRowCount; ++i) {
        const auto row = InfoRow(i);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        m_infoLabels[size_t(i)] = makeRowLabel();
        line->addWidget(m_infoLabels[size_t(i)], 0, Qt::AlignTop);
        // The rating is drawn as stars, so its place in m_infoValues gets no label, and refresh()
        // has to test for that before setting texts.
        if (row == InfoRow::rating) {
            m_ratingStars = new StarRatingView;
            m_ratingStars->setObjectName(rowName(row));
            line->addWidget(m_ratingStars, 0, Qt::AlignTop);
            line->addStretch(1);
        } else {
            auto* value = new ElidedLabel;
            value->setObjectName(rowName(row));
            m_infoValues[size_t(i)] = value;
            line->addWidget(value, 1, Qt::AlignTop);
        }
        column->addLayout(line);
    }
    return rows;
}

QLineEdit* GameInfoPanel::makeField(Field field)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(fieldName(field));
    m_fields[size_t(field)] = edit;
    // textEdited comes only from the user's typing, not from setText(), so the texts showForm()
    // writes are not sent back to the state as edits.
    connect(edit, &QLineEdit::textEdited, m_state,
            [this, field](const QString& text) { m_state->setFormText(field, text); });
    return edit;
}

QWidget* GameInfoPanel::makeEditForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("editForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Stops at the release date; the press score field is made further down because it shares a
    // line with its own label.
    for (int i = 0; i <= int(Field::releaseDate); ++i) {
        column->addWidget(makeField(Field(i)));
        if (Field(i) == Field::core) {
            m_coreBox = new ScrollSafeComboBox;
            m_coreBox->setObjectName(QStringLiteral("corePicker"));
            // The box sits right below the core field and stays hidden until showForm() chooses
            // between the two.
            m_coreBox->hide();
            column->addWidget(m_coreBox);
        }
    }
    // activated is emitted for the user's choices only, even when the same entry is chosen again;
    // pick() ignores a value the form already holds.
    connect(m_coreBox, &QComboBox::activated, m_corePicker, [this](int index) {
        if (index >= 0 && index < m_corePicker->entries().size())
            m_corePicker->pick(m_corePicker->entries()[index].value);
    });
    connect(m_corePicker, &ArcadeCorePicker::entriesChanged, this, &GameInfoPanel::showCorePicker);

    auto* rating = new QHBoxLayout;
    m_ratingEditorLabel = new QLabel;
    m_ratingEditorLabel->setTextFormat(Qt::PlainText);
    rating->addWidget(m_ratingEditorLabel);
    rating->addStretch(1);
    m_ratingEditor = new StarRatingView;
    m_ratingEditor->setObjectName(QStringLiteral("ratingEditor"));
    connect(m_ratingEditor, &StarRatingView::ratingChanged, m_state, &GameInfoPanelState::setFormRating);
    rating->addWidget(m_ratingEditor);
    column->addLayout(rating);

    auto* press = new QHBoxLayout;
    m_pressLabel = new QLabel;
    m_pressLabel->setTextFormat(Qt::PlainText);
    press->addWidget(m_pressLabel);
    press->addStretch(1);
    QLineEdit* pressField = makeField(Field::pressScore);
    // A fixed text, the same in every language.
    pressField->setPlaceholderText(QStringLiteral("0-20"));
    pressField->setAlignment(Qt::AlignRight);
    pressField->setFixedWidth(pressFieldWidth);
    press->addWidget(pressField);
    column->addLayout(press);
    return form;
}

// Brings everything outside the form's fields up to date with the current game, then leaves those
// to showForm() when editing. It runs for changes of game, mode, palette and language, so it must
// be fit to run at any time after construction.
void GameInfoPanel::refresh()
{
    const std::optional<Game> game = m_state->currentGame();
    m_pages->setCurrentIndex(game ? 1 : 0);
    // Without a game the content page is left as it was, since it is no longer the page on show.
    if (!game)
        return;
    const bool editing = m_state->isEditing();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_edit->setIcon(
        Icons::symbol(editing ? QStringLiteral("checkmark") : QStringLiteral("pencil"), secondary));
    // A tooltip would guess rich text from a plain one.
    m_edit->setToolTip(
        Qt::convertFromPlainText(m_state->text(editing ? QStringLiteral("save") : QStringLiteral("edit"))));
    const bool favorite = game->favorite.value_or(false);
    m_favorite->setIcon(favorite ? Icons::symbol(QStringLiteral("heart.fill"), favoriteRed)
                                 : Icons::symbol(QStringLiteral("heart"), secondary));
    const bool completed = game->completato.value_or(false);
    m_completed->setIcon(completed ? Icons::symbol(QStringLiteral("checkmark.seal.fill"), completedGreen)
                                   : Icons::symbol(QStringLiteral("checkmark.seal"), secondary));
    // The rows are filled even while editing hides them, so they are right as soon as they show
    // again.
    for (int i = 0; i < GameInfoPanelState::infoRowCount; ++i)
        if (m_infoValues[size_t(i)])
            m_infoValues[size_t(i)]->setText(GameInfoPanelState::infoValue(*game, InfoRow(i)));
    m_ratingStars->setRating(RatingScale::starsOf(game->famitsuScore, game->voto));
    m_infoRows->setVisible(!editing);
    m_editForm->setVisible(editing);
    m_completedRow->setVisible(completed);
    // Leaving edit mode clears the flag, so the next edit works out the core marks anew.
    if (editing)
        showForm();
    else
        m_coreBoxShown = false;
}

// Writes the state's form into the widgets. It runs after each form change, including those caused
// by typing in these same fields, so it touches a text only where it differs.
void GameInfoPanel::showForm()
{
    const GameEditForm& form = m_state->form();
    for (int i = 0; i < GameEditForm::fieldCount; ++i) {
        QLineEdit* edit = m_fields[size_t(i)];
        // Setting the same text would move the cursor while the user types.
        if (edit->text() != form.texts[size_t(i)])
            edit->setText(form.texts[size_t(i)]);
    }
    // A number in the press score field decides the stars and locks the editor; once the field
    // holds none, the form's own rating is shown and can be changed again.
    const std::optional<double> typed = form.typedPressStars();
    m_ratingEditor->setEditable(!typed);
    m_ratingEditor->setRating(typed.value_or(form.rating));

    // Row 5 is the arcade core picker while the system being edited is an arcade one; its marks
    // are worked out when it appears.
    const bool arcade = m_state->isEditing() && m_corePicker->isShown();
    m_fields[size_t(Field::core)]->setVisible(!arcade);
    m_coreBox->setVisible(arcade);
    // The marks are worked out only when the box goes from hidden to shown. Doing it for each form
    // change would look up every core at each key typed.
    if (arcade && !m_coreBoxShown) {
        m_coreBoxShown = true;
        m_corePicker->refresh();
    }
    // Also clears the flag when the system text stops being an arcade one, so typing an arcade
    // system again refreshes the marks.
    m_coreBoxShown = arcade;
    // Needed even after a refresh, because entriesChanged is emitted only when the entries differ,
    // while the form's core may have changed on its own.
    showCorePicker();
}

void GameInfoPanel::showCorePicker()
{
    // Clearing, filling and selecting would each emit index signals; they are held back until this
    // function returns.
    const QSignalBlocker quiet(m_coreBox);
    const QList<ArcadeCorePicker::Entry>& entries = m_corePicker->entries();
    bool same = m_coreBox->count() == entries.size();
    // Text and value are both compared: after an install the value stays the same, but the mark at
    // the end of the text changes.
    for (int i = 0; same && i < m_coreBox->count(); ++i)
        same = m_coreBox->itemText(i) == entries[i].text &&
               m_coreBox->itemData(i).toString() == entries[i].value;
    if (!same) {
        m_coreBox->clear();
        for (const ArcadeCorePicker::Entry& entry : entries)
            m_coreBox->addItem(entry.text, entry.value);
    }
    // An index of -1, for a core with no entry, leaves the box with nothing selected.
    m_coreBox->setCurrentIndex(m_corePicker->currentIndex());
}

void GameInfoPanel::retranslate()
{
    m_missingText->setText(m_state->text(QStringLiteral("game_not_found")));
    m_cardTitle->setText(m_state->text(QStringLiteral("information")));
    for (int i = 0; i < GameInfoPanelState::infoRowCount; ++i)
        m_infoLabels[size_t(i)]->setText(m_state->infoLabel(InfoRow(i)));
    // Stops before the press score, whose placeholder stays fixed.
    for (int i = 0; i <= int(Field::releaseDate); ++i)
        m_fields[size_t(i)]->setPlaceholderText(m_state->fieldLabel(Field(i)));
    m_ratingEditorLabel->setText(m_state->infoLabel(InfoRow::rating));
    m_pressLabel->setText(m_state->fieldLabel(Field::pressScore));
    m_completedText->setText(m_state->text(QStringLiteral("completed")));
    m_coreBox->setToolTip(Qt::convertFromPlainText(m_state->fieldLabel(Field::core)));
    m_onlineMenu->retranslate();
    // The edit button's tooltip depends on both the language and the mode, so refresh() sets it
    // along with the row values.
    refresh();
}
