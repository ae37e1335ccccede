/*
 * Builds the dialog for adding a game and connects its fields to an AddGameFormState. Edits go
 * from the fields to the state, whose changed() signal comes back to enable Save and show the
 * core. The description is different: it is read from its editor only when Save is clicked. The
 * builders of the sections and buttons must run before the first follow(), which uses the widgets
 * they create.
 */
#include "ui/manage/AddNewGameView.h"

#include "core/LocalizationManager.h"
#include "ui/manage/AddGameFormState.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(name);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a text field
    // would then click one.
    pushButton->setAutoDefault(false);
    return pushButton;
}

QLineEdit* textField(const QString& text, const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    return field;
}

} // namespace

// The state is a child of the dialog, so Qt deletes it along with the dialog.
AddNewGameView::AddNewGameView(GameLibraryManager& library, const LocalizationManager& localization,
                               QWidget* parent)
    : QDialog(parent), m_localization(localization), m_state(new AddGameFormState(library, this))
{
    setObjectName(QStringLiteral("addNewGameView"));
    setWindowTitle(text("new_game"));
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(text("new_game"), this);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    // Relative to the user's font: 10 points become 12.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(makeBaseInfo());
    layout->addWidget(makeTechnicalConfig());
    layout->addWidget(makeOptional());
    // Takes the spare height, which keeps the buttons at the bottom when the dialog grows.
    layout->addStretch();
    layout->addLayout(makeButtons());

    const auto follow = [this] {
        m_save->setEnabled(m_state->canSave());
        m_core->setText(m_state->core());
    };
    connect(m_state, &AddGameFormState::changed, this, follow);
    // Sets the first state: the title and the ROM path are empty, so Save starts disabled.
    follow();
}

QString AddNewGameView::text(const char* key) const
{
    return m_localization.localized(QString::fromLatin1(key));
}

// Title, system, developer, year and rating.
QWidget* AddNewGameView::makeBaseInfo()
{
    auto* base = new QGroupBox(text("base_info"), this);
    auto* baseForm = new QFormLayout(base);
    QLineEdit* title = textField({}, QStringLiteral("addGameTitle"), base);
    // textEdited comes only from the user's typing, not from setText(), so text set by code is not
    // sent back to the state.
    connect(title, &QLineEdit::textEdited, m_state, &AddGameFormState::setTitolo);
    baseForm->addRow(text("game_title"), title);
    auto* system = new QComboBox(base);
    system->setObjectName(QStringLiteral("addGameSystem"));
    // Filled before the connection, so the combo box's own first selection does not reach the
    // state. Both start on the first of systems() and agree anyway.
    system->addItems(AddGameFormState::systems());
    connect(system, &QComboBox::currentTextChanged, m_state, &AddGameFormState::setSistema);
    baseForm->addRow(text("system"), system);
    // Starts from the state's default, so an untouched field shows what will be saved.
    QLineEdit* developer = textField(m_state->sviluppatore(), QStringLiteral("addGameDeveloper"), base);
    connect(developer, &QLineEdit::textEdited, m_state, &AddGameFormState::setSviluppatore);
    baseForm->addRow(text("developer"), developer);
    QLineEdit* year = integerField(
        m_state->anno(), [state = m_state](qint64 number) { state->setAnno(number); },
        [state = m_state] { return state->anno(); }, QStringLiteral("addGameYear"), 80);
    year->setPlaceholderText(text("year"));
    baseForm->addRow(text("year_colon"), year);
    QLineEdit* rating = integerField(
        m_state->voto(), [state = m_state](qint64 number) { state->setVoto(number); },
        [state = m_state] { return state->voto(); }, QStringLiteral("addGameRating"), 50);
    rating->setPlaceholderText(text("rating"));
    baseForm->addRow(text("rating_range"), rating);
    return base;
}

// The ROM's path and the core the system takes, shown only.
QWidget* AddNewGameView::makeTechnicalConfig()
{
    auto* technical = new QGroupBox(text("technical_config"), this);
    auto* technicalForm = new QFormLayout(technical);
    QLineEdit* rom = textField({}, QStringLiteral("addGameRom"), technical);
    QFont caption = rom->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    rom->setFont(caption);
    connect(rom, &QLineEdit::textEdited, m_state, &AddGameFormState::setRom);
    technicalForm->addRow(text("rom_path"), rom);
    // Kept as a member because follow() rewrites it whenever the state changes.
    m_core = textField(m_state->core(), QStringLiteral("addGameCore"), technical);
    m_core->setReadOnly(true);
    m_core->setEnabled(false);
    technicalForm->addRow(text("core"), m_core);
    return technical;
}

// The description, three to six lines high.
QWidget* AddNewGameView::makeOptional()
{
    auto* optional = new QGroupBox(text("optional"), this);
    auto* optionalForm = new QFormLayout(optional);
    m_description = new QPlainTextEdit(optional);
    m_description->setObjectName(QStringLiteral("addGameDescription"));
    const int line = m_description->fontMetrics().lineSpacing();
    // With a line spacing of 16 pixels the editor is at least 60 high and at most 108.
    m_description->setMinimumHeight(3 * line + 12);
    m_description->setMaximumHeight(6 * line + 12);
    optionalForm->addRow(text("description"), m_description);
    return optional;
}

QLayout* AddNewGameView::makeButtons()
{
    // Created without a parent; the dialog's layout takes it over in the constructor.
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = button(text("cancel"), QStringLiteral("addGameCancel"), this);
    m_save = button(text("save"), QStringLiteral("addGameSave"), this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Checked again at the click, since saveGame() adds the game without a check of its own.
        if (!m_state->canSave())
            return;
        // Taken once here: copied on every key, a long text made typing slow.
        m_state->setDescrizione(m_description->toPlainText());
        // The description must be in the state by now, as the new game is built from it here. The
        // dialog then closes without waiting for the library.
        m_state->saveGame();
        accept();
    });
    return buttons;
}

// Makes a number field tied to the state by two functions: set stores what is typed, get gives the
// number to show once editing ends.
QLineEdit* AddNewGameView::integerField(qint64 value, std::function<void(qint64)> set,
                                        std::function<qint64()> get, const QString& name, int width)
{
    // One locale writes and reads the number, so the "1,990" an English locale shows for 1990 is
    // read back as 1990.
    QLineEdit* field = textField(locale().toString(qlonglong(value)), name, this);
    field->setFixedWidth(width);
    connect(field, &QLineEdit::textEdited, this, [this, set = std::move(set)](const QString& typed) {
        bool ok = false;
        const qlonglong number = locale().toLongLong(typed, &ok);
        // Text that is not a number, such as an emptied field, leaves the last good number in the
        // state.
        if (ok)
            set(number);
    });
    // Shows what the state really holds: after "19x" is typed into an emptied field, 19 was the
    // last number stored, and the field goes back to "19".
    connect(field, &QLineEdit::editingFinished, this,
            [this, field, get = std::move(get)] { field->setText(locale().toString(qlonglong(get()))); });
    return field;
}
