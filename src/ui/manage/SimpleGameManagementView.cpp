/*
 * Builds the game management dialog and ties its widgets to a GameManagementState. User actions go
 * to the state, and its signals bring the result back to the search field, the count, the scan
 * button and the two dialogs, so the widgets keep no state of their own that could drift. Row
 * editing runs through the delegate, which asks for an edit to begin or end, while this class
 * opens and closes the row's editor in the list. Rows are found by game id, because row numbers
 * shift with the filter and the library.
 */
#include "ui/manage/SimpleGameManagementView.h"

#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "ui/AlertFit.h"
#include "ui/manage/AddNewGameView.h"
#include "ui/manage/GameItemRowDelegate.h"
#include "ui/manage/GameManagementModel.h"
#include "ui/manage/GameManagementState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(name);
    // Return in the filter or a row's field presses nothing.
    pushButton->setAutoDefault(false);
    return pushButton;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Members are initialised in the order the class declares them, so m_state has to be declared
// ahead of m_model and m_delegate, whose initialisers use it. The library, the localization and
// files are not owned and have to outlive the dialog. The environment's callbacks look up the ROM
// root and the game when they are called, so a save sees the values of that moment.
SimpleGameManagementView::SimpleGameManagementView(GameLibraryManager& library,
                                                   const LocalizationManager& localization, FileSystem& files,
                                                   QWidget* parent)
    : QDialog(parent), m_localization(localization),
      m_state(new GameManagementState(library, localization, this)),
      m_model(new GameManagementModel(*m_state, this)),
      m_delegate(new GameItemRowDelegate(
          GameItemRowState::Environment{
              &files, [] { return AppPrefs::romRootPath(); },
              [&library](const QUuid& id) { return library.game(id); },
              [state = m_state](const Game& game) { return state->updateGame(game); }},
          localization, this)),
      m_list(new QListView(this)), m_search(new QLineEdit(this)),
      m_clear(button(localization.localized(QStringLiteral("clear")), QStringLiteral("gameManagementClear"),
                     this)),
      m_count(new QLabel(this)), m_scan(button(localization.localized(QStringLiteral("scan_roms")),
                                               QStringLiteral("gameManagementScan"), this))
{
    setObjectName(QStringLiteral("gameManagementSheet"));
    setWindowTitle(m_state->titleText());
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(makeHeader());
    layout->addWidget(divider(this));
    layout->addLayout(makeFilterRow());
    setUpList();
    layout->addWidget(m_list, 1);
    layout->addWidget(divider(this));
    layout->addLayout(makeActions());

    // Comes after the widgets, model and delegate are set up, since both calls connect to them and
    // followState() also fills them.
    connectRows();
    followState();
}

// The large title, the game count and Close.
QLayout* SimpleGameManagementView::makeHeader()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    // The window's column sets no spacing; the count keeps clear of Close.
    header->setSpacing(headerSpacing);
    auto* title = new QLabel(m_state->titleText(), this);
    title->setObjectName(QStringLiteral("gameManagementTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont large = title->font();
    // Scaled from the widget's own font, so the title follows the user's font size: 10 points
    // become 18.
    large.setPointSizeF(large.pointSizeF() * 1.8);
    large.setBold(true);
    title->setFont(large);
    header->addWidget(title);
    header->addStretch();
    m_count->setObjectName(QStringLiteral("gameManagementCount"));
    // Plain text keeps the label from guessing at markup in a translated string.
    m_count->setTextFormat(Qt::PlainText);
    // A palette role instead of a fixed colour lets the dimmed text follow the theme.
    m_count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_count);
    QPushButton* close = button(m_localization.localized(QStringLiteral("close")),
                                QStringLiteral("gameManagementClose"), this);
    header->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    return header;
}

QLayout* SimpleGameManagementView::makeFilterRow()
{
    auto* filter = new QHBoxLayout;
    filter->setContentsMargins(16, 8, 16, 8);
    m_search->setObjectName(QStringLiteral("gameManagementSearch"));
    m_search->setPlaceholderText(m_localization.localized(QStringLiteral("search_games")));
    filter->addWidget(m_search);
    filter->addWidget(m_clear);
    // textEdited fires for the user's typing but not for setText(), so the text followState()
    // writes back does not come round to the state again.
    connect(m_search, &QLineEdit::textEdited, m_state, &GameManagementState::setSearchText);
    // Clears the state, not the field; the field empties when searchTextChanged comes back.
    connect(m_clear, &QPushButton::clicked, m_state, [this] { m_state->setSearchText({}); });
    return filter;
}

void SimpleGameManagementView::setUpList()
{
    m_list->setObjectName(QStringLiteral("gameManagementList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view opens no editor by itself on a click or key. startEditing() does it, so the
    // delegate's record of edited rows and the open editors stay together.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Set before the model: a scroll mode set over rows lays all of them out at once.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows in edit mode are taller; the rest are laid out in batches, never all at once.
    m_list->setUniformItemSizes(false);
    m_list->setLayoutMode(QListView::Batched);
    // With 1000 rows the view lays out five batches and handles events in between.
    m_list->setBatchSize(200);
    // The view does not take ownership of the delegate; the dialog is its parent.
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
}

// Scan and Add on the left, the prominent Save All on the right.
QLayout* SimpleGameManagementView::makeActions()
{
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(16, 16, 16, 16);
    actions->setSpacing(16);
    actions->addWidget(m_scan);
    QPushButton* add = button(m_localization.localized(QStringLiteral("add_game")),
                              QStringLiteral("gameManagementAdd"), this);
    actions->addWidget(add);
    actions->addStretch();
    QPushButton* saveAll = button(m_localization.localized(QStringLiteral("save_all")),
                                  QStringLiteral("gameManagementSaveAll"), this);
    QFont prominent = saveAll->font();
    prominent.setBold(true);
    saveAll->setFont(prominent);
    actions->addWidget(saveAll);
    connect(m_scan, &QPushButton::clicked, m_state, &GameManagementState::scan);
    connect(add, &QPushButton::clicked, m_state, [this] { m_state->setShowingAddGame(true); });
    connect(saveAll, &QPushButton::clicked, m_state, &GameManagementState::saveAll);
    return actions;
}

// The rows' edit and delete requests, the state's dialogs, and rows that leave the list.
void SimpleGameManagementView::connectRows()
{
    connect(m_delegate, &GameItemRowDelegate::editRequested, this, &SimpleGameManagementView::startEditing);
    connect(m_delegate, &GameItemRowDelegate::editingEnded, this, &SimpleGameManagementView::endEditing);
    connect(m_delegate, &GameItemRowDelegate::deleteRequested, m_state, &GameManagementState::requestDelete);
    connect(m_state, &GameManagementState::deleteConfirmationChanged, this,
            &SimpleGameManagementView::followDeleteConfirmation);
    connect(m_state, &GameManagementState::showingAddGameChanged, this,
            &SimpleGameManagementView::followAddGame);
    // Rows that leave the list take their edit mode with them.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    m_delegate->setEditing(m_model->index(row).data(GameManagementModel::gameIDRole).toUuid(),
                                           false);
            });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Walks a copy, so the loop does not depend on what setEditing() does to the delegate's
        // own set.
        for (const QUuid& id : QSet<QUuid>(m_delegate->editing()))
            m_delegate->setEditing(id, false);
    });
}

// The filter, the count and the scan button follow the state from now on.
void SimpleGameManagementView::followState()
{
    const auto followSearch = [this] {
        // While the user types, both texts are already equal. Writing the field anyway would throw
        // the cursor to the end in the middle of an edit.
        if (m_search->text() != m_state->searchText())
            m_search->setText(m_state->searchText());
        m_clear->setVisible(m_state->showsClear());
    };
    connect(m_state, &GameManagementState::searchTextChanged, this, followSearch);
    // The signal reports later changes; this call sets the field and the clear button for the
    // start. The count and the scan button below are handled the same way.
    followSearch();
    const auto followCount = [this] { m_count->setText(m_state->countText()); };
    connect(m_state, &GameManagementState::countChanged, this, followCount);
    followCount();
    const auto followScan = [this] { m_scan->setEnabled(!m_state->isScanning()); };
    connect(m_state, &GameManagementState::isScanningChanged, this, followScan);
    followScan();
}

QMessageBox* SimpleGameManagementView::deleteConfirmation() const
{
    return m_confirmation;
}

AddNewGameView* SimpleGameManagementView::addGameForm() const
{
    return m_addGame;
}

// Null when the game is not listed or its row has no editor open.
QWidget* SimpleGameManagementView::editorOf(const QUuid& id) const
{
    const int row = m_model->rowOf(id);
    return row < 0 ? nullptr : m_list->indexWidget(m_model->index(row));
}

void SimpleGameManagementView::startEditing(const QUuid& id)
{
    const int row = m_model->rowOf(id);
    // A game filtered out or removed has no row to edit. A second request for a row already in
    // edit mode is ignored, so its open editor and typed text stay.
    if (row < 0 || m_delegate->isEditing(id))
        return;
    const QModelIndex index = m_model->index(row);
    // The delegate learns of the edit before the view asks it for an editor and a new size.
    m_delegate->setEditing(id, true);
    m_list->openPersistentEditor(index);
    // Makes the view lay the row out again, since edit mode needs more height.
    emit m_delegate->sizeHintChanged(index);
    // The editor has to contain a widget named gameRowTitle; it takes the focus so that typing can
    // begin at once.
    if (QWidget* editor = m_list->indexWidget(index))
        editor->findChild<QWidget*>(QStringLiteral("gameRowTitle"))->setFocus();
}

void SimpleGameManagementView::endEditing(const QUuid& id)
{
    // Done before the row is looked up, so that edit mode ends even for a game the filter no
    // longer lists. Without a row there is no editor to close or size to renew.
    m_delegate->setEditing(id, false);
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    m_list->closePersistentEditor(index);
    emit m_delegate->sizeHintChanged(index);
}

void SimpleGameManagementView::followDeleteConfirmation()
{
    // The signal comes when the flag rises and when it falls; only the rise opens a box, and not
    // while one is still there.
    if (!m_state->showingDeleteConfirmation() || m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, m_state->deleteTitle(), m_state->deleteMessage(),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("gameManagementDeleteConfirmation"));
    // A game title containing something like <b> is shown as written instead of being read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove =
        box->addButton(m_localization.localized(QStringLiteral("delete")), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("gameManagementDeleteConfirm"));
    QPushButton* cancel =
        box->addButton(m_localization.localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("gameManagementDeleteCancel"));
    // Return and Escape both lead to cancel, so deleting takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    AlertFit::fit(*box);
    // Ends the request however the box closes: the delete button confirms, and anything else,
    // Escape included, cancels. One of the two has to run, because requestDelete() ignores new
    // requests while the flag is set.
    connect(box, &QMessageBox::finished, m_state, [state = m_state, box, remove] {
        if (box->clickedButton() == remove)
            state->confirmDelete();
        else
            state->cancelDelete();
    });
    m_confirmation = box;
    // Returns at once and leaves the box modal to this window; the answer arrives through the
    // finished connection, which is therefore made first.
    box->open();
}

void SimpleGameManagementView::followAddGame()
{
    // Lowering the flag when the form closes emits the signal again, and that call ends here.
    if (!m_state->showingAddGame() || m_addGame)
        return;
    auto* form = new AddNewGameView(m_state->library(), m_localization, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // finished covers both accepting and rejecting the form. Without the reset the flag would stay
    // true, and the next press of Add would change nothing and open no form.
    connect(form, &QDialog::finished, m_state, [state = m_state] { state->setShowingAddGame(false); });
    m_addGame = form;
    form->open();
}
