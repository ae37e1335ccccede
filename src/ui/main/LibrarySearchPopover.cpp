/*
 * Edits the search text held by TopBarState and shows the counts that state derives from it.
 * Typing and the clear button go to the state; its signals bring back the text and the face, from
 * which refresh() fills the widgets. The popover keeps no search data of its own, so another
 * change of the state's text shows up here as well.
 */
#include "ui/main/LibrarySearchPopover.h"

#include "ui/Icons.h"
#include "ui/TextStyle.h"
#include "ui/main/TopBarState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text format keeps characters such as "<" from being read as markup.
QLabel* secondaryLabel(TextStyle::Style style)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::font(style, label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

LibrarySearchPopover::LibrarySearchPopover(TopBarState& state, QWidget* parent)
    : PopoverFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("searchPopover"));
    setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* row = new QHBoxLayout;
    auto* magnifier = new QLabel;
    magnifier->setPixmap(
        Icons::symbol(QStringLiteral("magnifyingglass"), palette().color(QPalette::PlaceholderText))
            .pixmap(QSize(16, 16), devicePixelRatioF()));
    row->addWidget(magnifier);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFixedWidth(fieldWidth);
    row->addWidget(m_field);
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(
        Icons::symbol(QStringLiteral("xmark.circle.fill"), palette().color(QPalette::PlaceholderText)));
    // Clicking the button leaves the keyboard focus in the field, so typing can go on.
    m_clear->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_clear);
    layout->addLayout(row);

    m_counts = new QWidget;
    auto* counts = new QVBoxLayout(m_counts);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(4);
    m_count = secondaryLabel(TextStyle::Style::caption);
    m_count->setObjectName(QStringLiteral("searchCount"));
    counts->addWidget(m_count);
    m_inAllConsoles = secondaryLabel(TextStyle::Style::caption2);
    m_inAllConsoles->setObjectName(QStringLiteral("searchInAllConsoles"));
    counts->addWidget(m_inAllConsoles);
    layout->addWidget(m_counts, 0, Qt::AlignHCenter);

    // textEdited is emitted for the user's edits only, not for setText(), so the write-back below
    // does not return to the state as a new edit.
    connect(m_field, &QLineEdit::textEdited, &m_state, &TopBarState::setSearchText);
    connect(m_clear, &QToolButton::clicked, &m_state, &TopBarState::clearSearchText);
    // setText() moves the cursor to the end. Skipping an equal text keeps the cursor in place
    // while the user edits in the middle of a word.
    connect(&m_state, &TopBarState::searchTextChanged, this, [this](const QString& text) {
        if (m_field->text() != text)
            m_field->setText(text);
    });
    connect(&m_state, &TopBarState::faceChanged, this, &LibrarySearchPopover::refresh);
    // The state may already hold a search text, and its signals report only later changes.
    m_field->setText(m_state.searchText());
    refresh();
}

void LibrarySearchPopover::popUp(QWidget* anchor)
{
    // Refreshed before it opens, so the popover is placed with its current contents.
    refresh();
    popUpUnder(anchor);
    m_field->setFocus(Qt::PopupFocusReason);
}

void LibrarySearchPopover::hideEvent(QHideEvent* event)
{
    PopoverFrame::hideEvent(event);
    // Reported from the hide event so that the state hears of it however the popover was closed.
    m_state.searchPopoverClosed();
}

void LibrarySearchPopover::refresh()
{
    const TopBarState::Face& face = m_state.face();
    m_field->setPlaceholderText(face.searchPlaceholder);
    m_clear->setVisible(face.showsClearSearch);
    m_counts->setVisible(face.countLine.has_value());
    m_count->setText(face.countLine.value_or(QString()));
    // This label lies inside m_counts, so it appears only when there is a count line too.
    m_inAllConsoles->setVisible(face.inAllConsolesLine.has_value());
    m_inAllConsoles->setText(face.inAllConsolesLine.value_or(QString()));
    // Lines may have come or gone, so an open popover is fitted to them at once.
    if (isVisible())
        adjustSize();
}
