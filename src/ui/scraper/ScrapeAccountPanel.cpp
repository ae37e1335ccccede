/*
 * Builds the panel's three views once and afterwards only updates them. Typed text goes straight
 * to the view model and button clicks go to ScrapeAccountState; changes come back through the
 * state's changed signal and the two developer field signals, and showState then rereads
 * everything. The make functions fill the member pointers that showState uses without null tests,
 * so they must all have run before its first call.
 */
#include "ui/scraper/ScrapeAccountPanel.h"

#include "scraper/ScreenScraperViewModel.h"
#include "ui/Icons.h"
#include "ui/scraper/QuotaBar.h"
#include "ui/scraper/ScrapeAccountState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The plain format also holds for texts set later, so an error or a level that contains tags is
// shown literally and not rendered as markup.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The size is relative to the label's current font, so a second call shrinks it again. It needs a
// font sized in points, as pointSizeF() is -1 for one sized in pixels.
void styleCaption(QLabel* label, bool secondary = true)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // A palette role instead of a fixed colour lets the dimmed text follow the theme.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
}

// The scale multiplies the current size, so this combines with styleCaption: a 10 point label
// becomes 8.5 there and stays at 8.5 here with the default scale.
void styleWeight(QLabel* label, QFont::Weight weight, double scale = 1.0)
{
    QFont font = label->font();
    font.setWeight(weight);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Shared by the icons, the error text, the Logout button and the quota bar.
// ScrapeAccountState::QuotaColor has enumerators of the same names; showState maps those to these
// colours.
const QColor red(220, 50, 47);
const QColor green(52, 168, 83);
const QColor orange(240, 140, 0);
const QColor blue(10, 122, 255);

} // namespace

// The panel does not own the state. m_state is a QPointer that turns null when the state is
// destroyed, which showState and the click handlers test before using it.
ScrapeAccountPanel::ScrapeAccountPanel(ScrapeAccountState& state, QWidget* parent)
    : QFrame(parent), m_state(&state)
{
    setObjectName(QStringLiteral("scrapeAccountPanel"));
    // With Minimum the height hint is also the lower bound: a layout may stretch the panel but not
    // squeeze its fields together.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays without content, so the panel is blank during the check; as a widget of its own it
    // lets showState toggle all three views alike.
    m_checking = new QWidget(this);
    m_checking->setObjectName(QStringLiteral("scrapeAccountChecking"));
    m_loginForm = makeLoginForm();
    m_summary = makeSummary();
    layout->addWidget(m_checking);
    layout->addWidget(m_loginForm);
    layout->addWidget(m_summary);
    // Connected only once all parts exist. The direct call below fills the panel the first time,
    // since changed reports later changes only.
    connect(&state, &ScrapeAccountState::changed, this, &ScrapeAccountPanel::showState);
    showState();
}

// Stacks the login half from heading to forget button. The signals are connected last because
// connectLoginForm needs the fields and buttons that the steps before it create; connecting a null
// sender only logs a warning and leaves the control dead.
QWidget* ScrapeAccountPanel::makeLoginForm()
{
    ScreenScraperViewModel& model = m_state->model();
    auto* form = new QFrame(this);
    form->setObjectName(QStringLiteral("scrapeLoginForm"));
    // The id selector keeps the background and the rounded corners to this frame; without it the
    // style would pass down to the child widgets too.
    form->setStyleSheet(QStringLiteral("#scrapeLoginForm { background: rgba(128, 128, 128, 13); "
                                       "border-radius: 12px; }"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* heading = plainLabel(QStringLiteral("Login to ScreenScraper"), form);
    styleWeight(heading, QFont::Bold, 1.1);
    column->addWidget(heading);

    // A nested layout, so the fields sit 12 pixels apart while the heading keeps the column's 16.
    auto* fields = new QVBoxLayout;
    fields->setSpacing(12);
    column->addLayout(fields);
    fields->addWidget(makeDeveloperBlock(form));

    m_username = new QLineEdit(model.username(), form);
    m_username->setObjectName(QStringLiteral("scrapeUsername"));
    m_username->setPlaceholderText(QStringLiteral("Username"));
    fields->addWidget(m_username);
    m_password = new QLineEdit(model.password(), form);
    m_password->setObjectName(QStringLiteral("scrapePassword"));
    m_password->setPlaceholderText(QStringLiteral("Password"));
    // Only the display is masked: text() still returns the real characters, which showState
    // compares with the view model's.
    m_password->setEchoMode(QLineEdit::Password);
    fields->addWidget(m_password);
    fields->addWidget(makeLoginErrorRow(form));

    m_login = new QPushButton(Icons::symbol(QStringLiteral("person.circle.fill")),
                              QStringLiteral("Login to ScreenScraper"), form);
    m_login->setObjectName(QStringLiteral("scrapeLogin"));
    // In a dialog, Enter pressed in one of the fields activates the default button, and does
    // nothing while showState keeps it disabled.
    m_login->setDefault(true);
    // Read after the icon and text are set, so the height grows with the font and the style
    // instead of being a fixed number.
    m_login->setMinimumHeight(m_login->sizeHint().height() + 16);
    fields->addWidget(m_login);

    auto* hint = plainLabel(QStringLiteral("No account yet? Register for free on the ScreenScraper web site, "
                                           "screenscraper.fr."),
                            form);
    hint->setWordWrap(true);
    styleCaption(hint);
    fields->addWidget(hint);
    // The alignment keeps the button at its own width; stretched over the column, the empty space
    // beside its text would be clickable as well.
    fields->addWidget(makeForgetButton(form), 0, Qt::AlignLeft);

    connectLoginForm(model);
    return form;
}

// The developer pair, asked for when the build carries none, over the account's own title.
QWidget* ScrapeAccountPanel::makeDeveloperBlock(QWidget* form)
{
    ScreenScraperViewModel& model = m_state->model();
    // showState shows or hides this block as one widget, so whatever belongs to the developer part
    // must be its child.
    m_developerBlock = new QWidget(form);
    m_developerBlock->setObjectName(QStringLiteral("scrapeDeveloperBlock"));
    auto* developer = new QVBoxLayout(m_developerBlock);
    developer->setContentsMargins(0, 0, 0, 4);
    developer->setSpacing(8);
    auto* developerTitle = plainLabel(QStringLiteral("Developer credentials"), m_developerBlock);
    styleWeight(developerTitle, QFont::DemiBold);
    developer->addWidget(developerTitle);
    auto* explanation =
        plainLabel(QStringLiteral("This build carries no ScreenScraper developer pair. Enter the devid and "
                                  "devpassword that ScreenScraper gave you; they are kept in your keyring."),
                   m_developerBlock);
    explanation->setWordWrap(true);
    styleCaption(explanation);
    developer->addWidget(explanation);
    m_devID = new QLineEdit(model.devID(), m_developerBlock);
    m_devID->setObjectName(QStringLiteral("scrapeDevID"));
    m_devID->setPlaceholderText(QStringLiteral("devid"));
    developer->addWidget(m_devID);
    m_devPassword = new QLineEdit(model.devPassword(), m_developerBlock);
    m_devPassword->setObjectName(QStringLiteral("scrapeDevPassword"));
    m_devPassword->setPlaceholderText(QStringLiteral("devpassword"));
    m_devPassword->setEchoMode(QLineEdit::Password);
    developer->addWidget(m_devPassword);
    developer->addWidget(divider(m_developerBlock));
    // Part of the block, so this title appears only when the developer fields above it have to be
    // told apart from the account's fields.
    auto* accountTitle = plainLabel(QStringLiteral("Your ScreenScraper account"), m_developerBlock);
    styleWeight(accountTitle, QFont::DemiBold);
    developer->addWidget(accountTitle);
    return m_developerBlock;
}

// The icon and the text share one row widget, so showState hides both at once and no stray
// triangle remains without an error.
QWidget* ScrapeAccountPanel::makeLoginErrorRow(QWidget* form)
{
    m_errorRow = new QWidget(form);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(Icons::label(QStringLiteral("exclamationmark.triangle.fill"), red, 14, m_errorRow));
    m_error = plainLabel(QString(), m_errorRow, "scrapeAuthError");
    m_error->setWordWrap(true);
    // Passing false leaves the foreground role at WindowText, the role that is coloured red below;
    // with the placeholder role the red would not show.
    styleCaption(m_error, false);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, red);
    m_error->setPalette(errorPalette);
    // The stretch gives the text all width beside the icon, so long messages wrap at the panel's
    // edge.
    errorRow->addWidget(m_error, 1);
    return m_errorRow;
}

// A link-like button.
QWidget* ScrapeAccountPanel::makeForgetButton(QWidget* form)
{
    m_forget = new QPushButton(QStringLiteral("Forget developer credentials"), form);
    m_forget->setObjectName(QStringLiteral("scrapeForgetDeveloper"));
    m_forget->setFlat(true);
    m_forget->setCursor(Qt::PointingHandCursor);
    m_forget->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; "
                                           "text-align: left; padding: 0; }"));
    return m_forget;
}

// Uses textEdited, which fires for user input but not for setText, so the texts that showState
// writes into the fields are not sent back to the view model.
void ScrapeAccountPanel::connectLoginForm(ScreenScraperViewModel& model)
{
    connect(m_devID, &QLineEdit::textEdited, &model, &ScreenScraperViewModel::setDevID);
    connect(m_devPassword, &QLineEdit::textEdited, &model, &ScreenScraperViewModel::setDevPassword);
    connect(m_username, &QLineEdit::textEdited, &model, &ScreenScraperViewModel::setUsername);
    connect(m_password, &QLineEdit::textEdited, &model, &ScreenScraperViewModel::setPassword);
    // ScrapeAccountState forwards changes of the user name and password but not of the developer
    // pair, so the panel listens for those two itself.
    connect(&model, &ScreenScraperViewModel::devIDChanged, this, &ScrapeAccountPanel::showState);
    connect(&model, &ScreenScraperViewModel::devPasswordChanged, this, &ScrapeAccountPanel::showState);
    // The condition is tested again at the click, apart from the button's enabled state. The
    // returned task is dropped on purpose: a QCoro task starts at once and runs on without being
    // awaited.
    connect(m_login, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->canLogin())
            m_state->login();
    });
    connect(m_forget, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->forgetDeveloperCredentials();
    });
}

QWidget* ScrapeAccountPanel::makeSummary()
{
    auto* summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("scrapeAccountSummary"));
    summary->setStyleSheet(QStringLiteral("#scrapeAccountSummary { background: rgba(52, 168, 83, 26); "
                                          "border-radius: 10px; }"));
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addLayout(makeSummaryTop(summary));

    // Must exist before makeLevelRow and makeQuotaBlock run, as both use it as the parent of their
    // widgets. Hiding it also hides the divider, so no line is left under the name when there is
    // neither level nor quota.
    m_details = new QWidget(summary);
    m_details->setObjectName(QStringLiteral("scrapeAccountDetails"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    details->addWidget(divider(m_details));
    details->addWidget(makeLevelRow());
    details->addWidget(makeQuotaBlock());
    column->addWidget(m_details);
    return summary;
}

// The tick, who is logged in, and Logout.
QLayout* ScrapeAccountPanel::makeSummaryTop(QWidget* summary)
{
    auto* top = new QHBoxLayout;
    top->addWidget(Icons::label(QStringLiteral("checkmark.circle.fill"), green, 22, summary));
    m_loggedIn = new QLabel(summary);
    m_loggedIn->setObjectName(QStringLiteral("scrapeLoggedIn"));
    // Rich text is needed for the bold tag in loggedInMarkup(). That function escapes the user
    // name, so a name containing "<" cannot add markup here.
    m_loggedIn->setTextFormat(Qt::RichText);
    m_loggedIn->setTextInteractionFlags(Qt::NoTextInteraction);
    // The stretch pushes Logout to the right edge.
    top->addWidget(m_loggedIn, 1);
    auto* logout = new QPushButton(QStringLiteral("Logout"), summary);
    logout->setObjectName(QStringLiteral("scrapeLogout"));
    QFont small = logout->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    logout->setFont(small);
    QPalette destructive = logout->palette();
    destructive.setColor(QPalette::ButtonText, red);
    logout->setPalette(destructive);
    top->addWidget(logout);
    connect(logout, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->logout();
    });
    return top;
}

QWidget* ScrapeAccountPanel::makeLevelRow()
{
    m_levelRow = new QWidget(m_details);
    auto* level = new QHBoxLayout(m_levelRow);
    level->setContentsMargins(0, 0, 0, 0);
    level->addWidget(Icons::label(QStringLiteral("star.fill"), orange, 12, m_levelRow));
    auto* levelTitle = plainLabel(QStringLiteral("Account Level:"), m_levelRow);
    styleCaption(levelTitle);
    level->addWidget(levelTitle);
    m_level = plainLabel(QString(), m_levelRow, "scrapeAccountLevel");
    // Caption size in the normal text colour, then a heavier weight, so the value stands out from
    // its dimmed title.
    styleCaption(m_level, false);
    styleWeight(m_level, QFont::DemiBold);
    level->addWidget(m_level);
    level->addStretch(1);
    return m_levelRow;
}

// The daily quota's line with its refresh button, over the quota bar.
QWidget* ScrapeAccountPanel::makeQuotaBlock()
{
    m_quotaBlock = new QWidget(m_details);
    m_quotaBlock->setObjectName(QStringLiteral("scrapeQuotaBlock"));
    auto* quota = new QVBoxLayout(m_quotaBlock);
    quota->setContentsMargins(0, 0, 0, 0);
    quota->setSpacing(4);
    auto* quotaRow = new QHBoxLayout;
    quotaRow->addWidget(Icons::label(QStringLiteral("chart.bar.fill"), blue, 12, m_quotaBlock));
    auto* quotaTitle = plainLabel(QStringLiteral("Daily Quota:"), m_quotaBlock);
    styleCaption(quotaTitle);
    quotaRow->addWidget(quotaTitle);
    m_quota = plainLabel(QString(), m_quotaBlock, "scrapeQuota");
    styleCaption(m_quota, false);
    styleWeight(m_quota, QFont::DemiBold);
    quotaRow->addWidget(m_quota);
    // Takes up the free width, which keeps the figures beside their title and the refresh button
    // at the right edge.
    quotaRow->addStretch(1);
    auto* refresh = new QToolButton(m_quotaBlock);
    refresh->setObjectName(QStringLiteral("scrapeQuotaRefresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise")));
    refresh->setIconSize(QSize(12, 12));
    refresh->setToolTip(QStringLiteral("Refresh"));
    quotaRow->addWidget(refresh);
    quota->addLayout(quotaRow);
    m_quotaBar = new QuotaBar(m_quotaBlock);
    m_quotaBar->setObjectName(QStringLiteral("scrapeQuotaBar"));
    quota->addWidget(m_quotaBar);
    // Nothing is updated here: new level or quota values arrive through the view model's signals,
    // the state's changed and showState.
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->refreshAccount();
    });
    return m_quotaBlock;
}

// Rereads everything instead of tracking what changed, so it can run at any time and repeatedly.
// Hidden views are updated too, and therefore are current when they appear.
void ScrapeAccountPanel::showState()
{
    if (!m_state)
        return;
    const ScrapeAccountState& state = *m_state;
    const ScreenScraperViewModel& model = state.model();
    const ScrapeAccountState::View view = state.view();
    // view() returns a single value, so exactly one of the three is set visible.
    m_checking->setVisible(view == ScrapeAccountState::View::checking);
    m_loginForm->setVisible(view == ScrapeAccountState::View::login);
    m_summary->setVisible(view == ScrapeAccountState::View::summary);

    // A keystroke goes to the view model, whose change signal leads back here. setText moves the
    // cursor to the end and clears the undo history, so without the comparison typing in the
    // middle of a field would make the cursor jump.
    for (const auto& [field, text] :
         {std::pair{m_devID, model.devID()}, std::pair{m_devPassword, model.devPassword()},
          std::pair{m_username, model.username()}, std::pair{m_password, model.password()}})
        if (field->text() != text)
            field->setText(text);
    m_developerBlock->setVisible(state.showsDeveloperBlock());
    m_forget->setVisible(state.showsForgetButton());
    const std::optional<QString> error = state.errorText();
    m_errorRow->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    // Follows the typing: an edited user name or password changes the view model, and its signal
    // brings control back to this line.
    m_login->setEnabled(state.canLogin());

    m_loggedIn->setText(state.loggedInMarkup());
    m_details->setVisible(state.showsDetails());
    m_levelRow->setVisible(state.showsLevel());
    m_level->setText(model.accountLevel());
    m_quotaBlock->setVisible(state.showsQuota());
    m_quota->setText(state.quotaText());
    // The unclamped fraction picks the colour and a clamped one the fill: 15000 of 20000 gives
    // 0.75, orange and three quarters of the track; 25000 of 20000 gives 1.25, red and a full
    // track.
    const double fraction = ScrapeAccountState::quotaFraction(model.quotaUsed(), model.quotaMax());
    QColor color;
    // Covers each enumerator, so color is set on every path. Without a default label, compilers
    // can warn when an enumerator is added but not handled here.
    switch (ScrapeAccountState::quotaColor(fraction)) {
    case ScrapeAccountState::QuotaColor::green:
        color = green;
        break;
    case ScrapeAccountState::QuotaColor::orange:
        color = orange;
        break;
    case ScrapeAccountState::QuotaColor::red:
        color = red;
        break;
    }
    m_quotaBar->setFill(ScrapeAccountState::quotaFill(fraction), color);
}
