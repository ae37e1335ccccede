/*
 * Shows the disclaimer on a centred card with a language menu, a scrolling text, and a quit and an
 * accept button. Clicks go to the disclaimer state, whose accepted signal then accepts the dialog.
 * A chosen language also goes to the state, and the localization manager's change signal leads
 * back to retranslate(), which writes the texts. The make functions therefore build their labels
 * and buttons empty, and they must all have run before the first retranslate().
 */
#include "ui/setup/DisclaimerSheet.h"

#include "core/LocalizationManager.h"
#include "ui/AnimationScale.h"
#include "ui/AppContext.h"
#include "ui/ClearScrollBar.h"
#include "ui/Icons.h"
#include "ui/setup/DisclaimerState.h"
#include "ui/setup/SetupLook.h"

#include <QAction>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SetupLook;

DisclaimerSheet::DisclaimerSheet(AppContext& context, std::function<void()> quit, QWidget* parent)
    : UndismissableDialog(parent), m_context(context),
      m_state(new DisclaimerState(context.localization, context.preferences, std::move(quit), this))
{
    setObjectName(QStringLiteral("disclaimer"));
    setMinimumSize(800, 600);

    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("disclaimerCard"));
    // At the minimum window width the widest card just fits: 800 less the two outer margins of 40
    // leaves 720. A wider window adds space on both sides of it.
    m_card->setMaximumWidth(720);
    // The selector names the card because labels and scroll areas are QFrames too; a plain QFrame
    // rule would give them the same background and round corners.
    m_card->setStyleSheet(
        QStringLiteral("QFrame#disclaimerCard { background-color: palette(base); border-radius: 20px; }"));
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(60, 40, 60, 40);
    card->setSpacing(32);
    card->addLayout(makeHeader());
    card->addLayout(makeLanguageRow());
    card->addWidget(makeTextScroll());
    card->addLayout(makeButtons());
    card->addLayout(makeFooter());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 0, 40, 0);
    outer->addStretch();
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(m_exit, &QPushButton::clicked, m_state, &DisclaimerState::exit);
    connect(m_accept, &QPushButton::clicked, m_state, &DisclaimerState::accept);
    connect(m_state, &DisclaimerState::accepted, this, &QDialog::accept);
    connect(&context.localization, &LocalizationManager::currentLanguageChanged, this,
            &DisclaimerSheet::retranslate);
    // Fills the empty widgets for the first time, the same way as after a change of language.
    retranslate();
}

QVBoxLayout* DisclaimerSheet::makeHeader()
{
    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    header->addWidget(symbol(QStringLiteral("exclamationmark.shield.fill"), 56, QColor(0xff, 0xcc, 0x00)));
    m_title = text({}, 32, QFont::Bold, palette().color(QPalette::WindowText));
    m_title->setObjectName(QStringLiteral("disclaimerTitle"));
    header->addWidget(m_title);
    return header;
}

QHBoxLayout* DisclaimerSheet::makeLanguageRow()
{
    auto* languageRow = new QHBoxLayout;
    languageRow->setContentsMargins(40, 0, 40, 0);
    // With a stretch only in front, the button ends up at the far end of the row.
    languageRow->addStretch();
    m_languageButton = new QToolButton;
    m_languageButton->setObjectName(QStringLiteral("languageMenuButton"));
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    // Flag and name, then the chevron (the icon, after the text); the style's own arrow is not drawn.
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_languageButton->setLayoutDirection(Qt::RightToLeft);
    m_languageButton->setIcon(
        Icons::symbol(QStringLiteral("chevron.down"), palette().color(QPalette::PlaceholderText)));
    m_languageButton->setIconSize(QSize(10, 10));
    m_languageButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_languageMenu = new QMenu(m_languageButton);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    // Only the button puts its symbol last; the menu reads as the window does.
    m_languageMenu->setLayoutDirection(layoutDirection());
    for (SupportedLanguage language : Language::allCases()) {
        QAction* item = m_languageMenu->addAction(Language::flag(language) + QLatin1Char(' ') +
                                                  Language::displayName(language));
        // retranslate() finds the item to tick by this name, so the prefix and the raw value must
        // stay the same in both places.
        item->setObjectName(QStringLiteral("language_") + Language::rawValue(language));
        item->setCheckable(true);
        connect(item, &QAction::triggered, m_state, [this, language] { m_state->chooseLanguage(language); });
    }
    m_languageButton->setMenu(m_languageMenu);
    languageRow->addWidget(m_languageButton);
    return languageRow;
}

QScrollArea* DisclaimerSheet::makeTextScroll()
{
    m_text = text({}, 16, QFont::Normal, palette().color(QPalette::PlaceholderText));
    m_text->setObjectName(QStringLiteral("disclaimerText"));
    m_text->setContentsMargins(40, 0, 40, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("disclaimerScroll"));
    scroll->setWidget(m_text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A longer text scrolls within this height, so it cannot push the buttons off the card.
    scroll->setMaximumHeight(280);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text sits on the card, not on a box of the window colour.
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches the background fill of its widget on, so this has to come after that
    // call to have an effect.
    m_text->setAutoFillBackground(false);
    ClearScrollBar::apply(*scroll->verticalScrollBar());
    return scroll;
}

QHBoxLayout* DisclaimerSheet::makeButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    const QColor quitFill = palette().color(QPalette::Button);
    const QColor red(0xff, 0x3b, 0x30);
    m_exit = button(QStringLiteral("disclaimerQuitButton"), quitFill, red, 48, QColor(255, 59, 48, 77));
    m_exit->setFixedSize(200, 48);
    // The icon's colour is worked out from the same fill and text colour that the button was
    // given; change the two pairs together, here and for the accept button.
    m_exit->setIcon(Icons::symbol(QStringLiteral("xmark.circle.fill"), buttonText(quitFill, red)));
    m_accept = button(QStringLiteral("disclaimerAcceptButton"), blue(), Qt::white, 48);
    m_accept->setFixedSize(200, 48);
    m_accept->setIcon(Icons::symbol(QStringLiteral("checkmark.circle.fill"), buttonText(blue(), Qt::white)));
    m_accept->setAutoDefault(true);
    // Return accepts the disclaimer as long as no other auto-default button has the focus.
    m_accept->setDefault(true);
    buttons->addWidget(m_exit);
    buttons->addWidget(m_accept);
    buttons->addStretch();
    return buttons;
}

QHBoxLayout* DisclaimerSheet::makeFooter()
{
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    // Together with the stretch at the end, this keeps the symbol and its text centred as a pair.
    footer->addStretch();
    footer->addWidget(symbol(QStringLiteral("info.circle"), 14, palette().color(QPalette::PlaceholderText)));
    m_footer = text({}, 12, QFont::Normal, palette().color(QPalette::PlaceholderText));
    footer->addWidget(m_footer);
    footer->addStretch();
    return footer;
}

void DisclaimerSheet::retranslate()
{
    const LocalizationManager& strings = m_context.localization;
    setWindowTitle(strings.localized(QStringLiteral("disclaimer_title")));
    m_title->setText(strings.localized(QStringLiteral("disclaimer_title")));
    m_text->setText(strings.localized(QStringLiteral("disclaimer_full_text")));
    m_footer->setText(strings.localized(QStringLiteral("disclaimer_footer")));
    m_exit->setText(strings.localized(QStringLiteral("disclaimer_exit")));
    m_exit->setToolTip(strings.localized(QStringLiteral("disclaimer_exit_help")));
    m_accept->setText(strings.localized(QStringLiteral("disclaimer_accept")));
    m_accept->setToolTip(strings.localized(QStringLiteral("disclaimer_accept_help")));
    // Read from the state on each run, so the button and the ticks below show the language now in
    // force, whatever changed it.
    const SupportedLanguage current = m_state->currentLanguage();
    m_languageButton->setText(Language::flag(current) + QStringLiteral("  ") +
                              Language::displayName(current));
    // Moves the tick from the former language to the current one. setChecked() emits toggled but
    // not triggered, so this does not call chooseLanguage() again.
    for (QAction* item : m_languageMenu->actions())
        item->setChecked(item->objectName() == QStringLiteral("language_") + Language::rawValue(current));
}

void DisclaimerSheet::showEvent(QShowEvent* event)
{
    UndismissableDialog::showEvent(event);
    // Show events also arrive when the window is restored after being minimised; the flag keeps
    // the animation to the first one.
    if (m_shown)
        return;
    m_shown = true;
    // The card fades and grows in once.
    auto* fade = new QGraphicsOpacityEffect(m_card);
    // The card takes ownership of the effect, so it needs no deletion of its own.
    m_card->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(AnimationScale::scaled(800));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Setting no effect deletes the old one and lets the card paint directly again; left in place,
    // it would go on handling the card's painting at full opacity.
    connect(animation, &QPropertyAnimation::finished, m_card, [this] { m_card->setGraphicsEffect(nullptr); });
    // The animation deletes itself at its end, so no pointer to it is kept.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DisclaimerSheet::paintEvent(QPaintEvent*)
{
    // A dot grid in the accent colour behind the card.
    QPainter painter(this);
    // Covers the whole widget first, since the dots fill only single pixels and the card leaves
    // the margins open.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor dot = palette().color(QPalette::Highlight);
    dot.setAlphaF(0.15f);
    // Starts at the top left corner in steps of 40. At 800 by 600, x runs from 0 to 760 and y from
    // 0 to 560, which gives 20 columns and 15 rows, 300 dots in all.
    for (int x = 0; x < width(); x += 40)
        for (int y = 0; y < height(); y += 40)
            painter.fillRect(x, y, 1, 1, dot);
}
