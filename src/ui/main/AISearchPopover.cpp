/*
 * Shows the request field and keeps it in step with TopBarState, which holds the query and decides
 * what the other controls show. Typing writes the query to the state, and a query changed
 * elsewhere comes back through a signal. Return and the buttons call the state, whose faceChanged
 * signal leads to refresh, where the labels, colours and enabled states are set. The field's
 * height follows its text separately, through fitField.
 */
#include "ui/main/AISearchPopover.h"

#include "ui/Spinner.h"
#include "ui/TextStyle.h"
#include "ui/main/TopBarState.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The label has no parent yet; the layout it is added to hands it to the popover.
QLabel* label(TextStyle::Style style, bool secondary)
{
    auto* text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setFont(TextStyle::font(style, text->font()));
    if (secondary)
        text->setForegroundRole(QPalette::PlaceholderText);
    return text;
}

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter. The latter can
// carry KeypadModifier, which the callers mask out before they compare modifiers.
bool isReturn(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

AISearchPopover::AISearchPopover(TopBarState& state, QWidget* parent) : PopoverFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("aiSearchPopover"));
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    QLabel* title = label(TextStyle::Style::headline, false);
    title->setText(TopBarState::aiSearchTitle);
    layout->addWidget(title);
    QLabel* hint = label(TextStyle::Style::caption, true);
    hint->setText(TopBarState::aiSearchHint);
    layout->addWidget(hint);
    m_privacyNote = label(TextStyle::Style::caption2, true);
    m_privacyNote->setObjectName(QStringLiteral("aiSearchPrivacyNote"));
    m_privacyNote->setWordWrap(true);
    m_privacyNote->setFixedWidth(fieldWidth);
    layout->addWidget(m_privacyNote);

    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("aiSearchField"));
    m_field->setPlaceholderText(TopBarState::aiSearchPlaceholder);
    m_field->setFixedWidth(fieldWidth);
    // Tab moves on to the next control instead of putting a tab character into the request.
    m_field->setTabChangesFocus(true);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text edit would handle Return itself and break the line, so its key presses are looked
    // at first, in eventFilter.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_status = label(TextStyle::Style::caption, false);
    m_status->setObjectName(QStringLiteral("aiSearchStatus"));
    m_status->setWordWrap(true);
    m_status->setFixedWidth(fieldWidth);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    m_clearFilter = new QPushButton(TopBarState::clearFilterTitle);
    m_clearFilter->setObjectName(QStringLiteral("aiSearchClearFilter"));
    m_clearFilter->setAutoDefault(false);
    buttons->addWidget(m_clearFilter);
    buttons->addStretch(1);
    m_submit = new QPushButton(TopBarState::submitTitle);
    m_submit->setObjectName(QStringLiteral("aiSearchSubmit"));
    m_submit->setAutoDefault(false);
    // The progress indicator stands in for the title without changing the button's size.
    m_submit->setMinimumSize(m_submit->sizeHint());
    // A layout inside the button centres the spinner over the place of the title, which refresh
    // empties while progress shows.
    auto* inside = new QHBoxLayout(m_submit);
    inside->setContentsMargins(0, 0, 0, 0);
    m_progress = new Spinner(0.7);
    m_progress->setObjectName(QStringLiteral("aiSearchProgress"));
    inside->addWidget(m_progress, 0, Qt::AlignCenter);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        m_state.setAISearchQuery(m_field->toPlainText());
        fitField();
    });
    // The comparison ends the round trip: typing changes the state, the state signals back, and
    // the equal text is left alone. Setting it again would reset the cursor and the undo history
    // on each keystroke.
    connect(&m_state, &TopBarState::aiSearchQueryChanged, this, [this](const QString& query) {
        if (m_field->toPlainText() != query)
            m_field->setPlainText(query);
    });
    connect(m_clearFilter, &QPushButton::clicked, &m_state, &TopBarState::clearAISearch);
    connect(m_submit, &QPushButton::clicked, &m_state, &TopBarState::submitAISearch);
    connect(&m_state, &TopBarState::faceChanged, this, &AISearchPopover::refresh);
    // Set after the connections, so the text passes through the same handler as typing. The two
    // calls below give the height and the controls their first values even if the text didn't
    // change.
    m_field->setPlainText(m_state.aiSearchQuery());
    fitField();
    refresh();
}

void AISearchPopover::popUp(QWidget* anchor)
{
    // Brought up to date before showing, so the popover doesn't open with an old status or button
    // state.
    refresh();
    popUpUnder(anchor);
    m_field->setFocus(Qt::PopupFocusReason);
}

// Returning true ends the event here. Return with other modifiers, such as Ctrl, and all other
// keys go on to the base class.
bool AISearchPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isReturn(key)) {
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (modifiers == Qt::ShiftModifier) {
                // A newline starts a new text block, which fitField counts through blockCount.
                m_field->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            if (modifiers == Qt::NoModifier) {
                // The window ignores a blank request.
                m_state.submitAISearch();
                return true;
            }
        }
    }
    return PopoverFrame::eventFilter(watched, event);
}

void AISearchPopover::keyPressEvent(QKeyEvent* event)
{
    // Return with the focus elsewhere in the popover presses the search button.
    if (isReturn(event) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // With the button disabled the key is still used up, so it doesn't reach the base class.
        if (m_submit->isEnabled())
            m_state.submitAISearch();
        return;
    }
    PopoverFrame::keyPressEvent(event);
}

// Runs however the popover gets hidden, so the state learns of the closing in one place.
void AISearchPopover::hideEvent(QHideEvent* event)
{
    PopoverFrame::hideEvent(event);
    m_state.aiSearchPopoverClosed();
}

void AISearchPopover::fitField()
{
    // One to three lines as the request wraps; more scroll.
    const qreal lines = std::max(m_field->document()->documentLayout()->documentSize().height(),
                                 qreal(m_field->document()->blockCount()));
    // The layout of a plain text edit gives its document height in lines, not pixels. The block
    // count is a lower bound for it, and a part of a line counts as a whole one.
    const int shown = std::clamp(int(std::ceil(lines)), 1, maxFieldLines);
    const int lineHeight = m_field->fontMetrics().lineSpacing();
    // The margins, the frame and a little room so that no scroll bar shows below four lines.
    const int frame = 2 * (int(std::ceil(m_field->document()->documentMargin())) + m_field->frameWidth()) + 4;
    // With a line spacing of 16, a document margin of 4 and a frame width of 1, frame is 2 * (4 +
    // 1) + 4 = 14. Two lines then give 46 pixels, and five lines are cut to three and give 62.
    m_field->setFixedHeight(shown * lineHeight + frame);
}

// Sets each control from the state's face alone, so it can be called at any time and repeatedly.
void AISearchPopover::refresh()
{
    const TopBarState::Face& face = m_state.face();
    m_privacyNote->setText(face.privacyNote);
    m_status->setVisible(face.aiStatus.has_value());
    m_status->setText(face.aiStatus.value_or(QString()));
    // Starts from the popover's own palette each time, so the red of an earlier error doesn't stay
    // on a later status.
    QPalette statusPalette = palette();
    if (face.aiStatusIsError)
        statusPalette.setColor(QPalette::WindowText, QColor(Qt::red));
    else
        statusPalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    m_status->setPalette(statusPalette);
    m_clearFilter->setVisible(face.isAISearchActive);
    QPalette destructive = palette();
    destructive.setColor(QPalette::ButtonText, QColor(Qt::red));
    m_clearFilter->setPalette(destructive);
    m_submit->setEnabled(face.canSubmit);
    m_submit->setText(face.showsProgress ? QString() : TopBarState::submitTitle);
    m_progress->setVisible(face.showsProgress);
    // A hidden or shown status line or clear button changes the height needed, so an open popover
    // is resized at once.
    if (isVisible())
        adjustSize();
}
