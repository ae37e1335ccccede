/*
 * Builds a scrolling page of download choices and keeps its widgets in step with a view model that
 * holds the actual values. A click goes to a setter of the view model, whose change signal leads
 * back to showOptions, which writes the values into the widgets. The constructor makes the frame
 * and connects the signals; makeOptions adds the choices a turn later, and until it has set
 * m_start the show methods return at once. The refreshes form a chain, from showConsoles through
 * showOptions and showTexts to showStart, so entering at one link also redoes those after it. The
 * confirmation, progress and error dialogs are held by guarded pointers, which turn null on
 * deletion and keep a second copy from opening.
 */
#include "ui/scraper/ScrapeOptionsPage.h"

#include "core/LocalizationManager.h"
#include "ui/AlertFit.h"
#include "ui/Icons.h"
#include "ui/ScrollSafeComboBox.h"
#include "ui/scraper/ScrapeAccountPanel.h"
#include "ui/scraper/ScrapeAccountState.h"
#include "ui/scraper/ScrapeOptionsState.h"
#include "ui/scraper/ScrapeProgressRules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The console section repeats these blue channels as text in its style sheet, so a change of the
// accent has to be made there too.
const QColor blue(10, 122, 255);
const QColor purple(142, 68, 173);

// Plain text is set explicitly because a QLabel otherwise guesses the format from its content, and
// a text that looks like markup would be rendered as such.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

// Scales the size the widget has now, so calls compound: 10 pt scaled by 1.4 gives 14 pt, and a
// second call 19.6 pt. The font must have a point size, as pointSizeF returns -1 for one set in
// pixels. The weight is set as well, so leaving out the argument turns a bold font normal.
void scaleFont(QWidget* widget, double scale, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    widget->setFont(font);
}

// The style rule selects by object name, which keeps the fill on this frame; a rule without a
// selector would also reach the widgets inside it.
QFrame* panel(const QString& name, const QString& background, int radius, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                             .arg(name, background, QString::number(radius)));
    // The page scrolls rather than squeezing a section.
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return frame;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The title is copied first because replace changes the string in place. "Screenshots & Title
// Screens" becomes "Screenshots && Title Screens", which the box draws with a single ampersand.
QCheckBox* toggle(const QString& text, const QString& symbol, const QString& name, QWidget* parent)
{
    // An "&" in the title is a character, not a mnemonic.
    auto* box = new QCheckBox(QString(text).replace(u'&', QStringLiteral("&&")), parent);
    box->setObjectName(name);
    box->setIcon(Icons::symbol(symbol));
    return box;
}

// The header's round badge: a blue-to-purple circle with the download symbol.
class Badge : public QWidget {
  public:
    // The fixed square size is what makes the shape a circle, since paintEvent fills the whole
    // rectangle with an ellipse.
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(70, 70); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, blue);
        gradient.setColorAt(1, purple);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(rect());
        // Centres a 32 pixel square: in the 70 pixel badge it starts at (70 - 32) / 2 = 19 on both
        // axes.
        const QRect symbol((width() - 32) / 2, (height() - 32) / 2, 32, 32);
        Icons::symbol(QStringLiteral("arrow.down.circle.fill"), Qt::white).paint(&painter, symbol);
    }
};

// Each pair is the text shown and the code kept as item data. The code is what the view model
// receives and what selectData searches for, so a text can be reworded freely while a code has to
// stay one the view model uses.
const QList<std::pair<QString, QString>> regions{{QStringLiteral("🌍 World"), QStringLiteral("wor")},
                                                 {QStringLiteral("🇺🇸 US"), QStringLiteral("us")},
                                                 {QStringLiteral("🇪🇺 Europe"), QStringLiteral("eu")},
                                                 {QStringLiteral("🇯🇵 Japan"), QStringLiteral("jp")}};
const QList<std::pair<QString, QString>> languages{{QStringLiteral("🇬🇧 English"), QStringLiteral("en")},
                                                   {QStringLiteral("🇮🇹 Italian"), QStringLiteral("it")},
                                                   {QStringLiteral("🇫🇷 French"), QStringLiteral("fr")},
                                                   {QStringLiteral("🇩🇪 German"), QStringLiteral("de")},
                                                   {QStringLiteral("🇪🇸 Spanish"), QStringLiteral("es")}};

// A value that is not in the list gives index -1 and leaves the box as it was, where setting -1
// would blank it. The two boxes served here report through activated, which Qt sends for a user's
// choice and not for setCurrentIndex, so nothing is written back to the view model.
void selectData(QComboBox* box, const QVariant& value)
{
    const int index = box->findData(value);
    if (index >= 0 && index != box->currentIndex())
        box->setCurrentIndex(index);
}

} // namespace

// Darker than the accents so that white text reads on every part of it.
const QColor ScrapeOptionsPage::startBlue(0, 86, 196);
const QColor ScrapeOptionsPage::startPurple(128, 58, 160);
const QColor ScrapeOptionsPage::startDisabled(110, 110, 110);

// The library and the localization are passed on or kept by reference and must outlive the page.
// Of the members for the choices only m_options is set here, as an empty container that holds
// their place in the column.
ScrapeOptionsPage::ScrapeOptionsPage(GameLibraryManager& library, LocalizationManager& localization,
                                     std::optional<ScreenScraperMediaKinds> preset,
                                     ProgressSheetFactory makeProgressSheet,
                                     ScreenScraperViewModel::Environment environment, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<ScrapeOptionsState>(library, localization, std::move(preset),
                                                                    std::move(environment))),
      m_makeProgressSheet(std::move(makeProgressSheet)), m_localization(localization)
{
    setObjectName(QStringLiteral("scrapeOptionsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The navigation bar: title and Done.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 10);
    auto* title = plainLabel(QStringLiteral("ScreenScraper"), this);
    scaleFont(title, 1.0, QFont::DemiBold);
    bar->addWidget(title);
    bar->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("scrapeDone"));
    done->setDefault(false);
    // In a dialog Return could otherwise press this button and ask the host to close the page in
    // the middle of a choice.
    done->setAutoDefault(false);
    bar->addWidget(done);
    outer->addLayout(bar);
    outer->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    // The content takes the width of the viewport, so wrapping labels break their lines there.
    // With the horizontal bar switched off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(20);
    column->addWidget(makeHeader());
    column->addWidget(new ScrapeAccountPanel(m_state->account(), content));

    m_options = new QWidget(content);
    m_options->setObjectName(QStringLiteral("scrapeOptions"));
    m_options->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Stays hidden until showOptions finds the account at its summary view.
    m_options->setVisible(false);
    column->addWidget(m_options);
    // Takes up the spare height, so the header and account panel stay at the top while the choices
    // are hidden.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    ScrapeOptionsState& state = *m_state;
    ScreenScraperViewModel& model = state.model();
    connect(done, &QPushButton::clicked, this, &ScrapeOptionsPage::doneRequested);
    // A login or logout takes the same route as a changed option, because showOptions also decides
    // whether the choices are visible.
    connect(&state.account(), &ScrapeAccountState::changed, this, &ScrapeOptionsPage::showOptions);
    connect(&state, &ScrapeOptionsState::availableConsolesChanged, this, &ScrapeOptionsPage::showConsoles);
    connect(&state, &ScrapeOptionsState::filteredGamesCountChanged, this, &ScrapeOptionsPage::showStart);
    connect(&state, &ScrapeOptionsState::startChanged, this, &ScrapeOptionsPage::showStart);
    connect(&state, &ScrapeOptionsState::confirmationRequested, this, &ScrapeOptionsPage::askConfirmation);
    connect(&state, &ScrapeOptionsState::progressSheetRequested, this, &ScrapeOptionsPage::openProgressSheet);
    connect(&model, &ScreenScraperViewModel::showErrorChanged, this, &ScrapeOptionsPage::showErrorAlert);
    // The signals share one type, so a single loop can connect them, and the slot is not told
    // which value changed. A new option needs its signal here, its setter in makeOptions and its
    // value in showOptions.
    for (const auto signal :
         {&ScreenScraperViewModel::selectedConsoleChanged, &ScreenScraperViewModel::downloadCoversChanged,
          &ScreenScraperViewModel::downloadLogosChanged, &ScreenScraperViewModel::downloadVideosChanged,
          &ScreenScraperViewModel::downloadScreenshotsChanged, &ScreenScraperViewModel::downloadFanartChanged,
          &ScreenScraperViewModel::downloadMarqueesChanged, &ScreenScraperViewModel::downloadManualsChanged,
          &ScreenScraperViewModel::updateGameInfoChanged, &ScreenScraperViewModel::replaceExistingChanged,
          &ScreenScraperViewModel::preferredRegionChanged, &ScreenScraperViewModel::preferredLanguageChanged,
          &ScreenScraperViewModel::showAdvancedMediaOptionsChanged})
        connect(&model, signal, this, &ScrapeOptionsPage::showOptions);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &ScrapeOptionsPage::showTexts);

    // The choices are made on the next turn: they show only once the account is known, and
    // opening the sheet stays one short stretch of the GUI thread.
    QTimer::singleShot(0, this, &ScrapeOptionsPage::makeOptions);
}

// Runs once, from the constructor's timer, which drops the call if the page is gone by then. The
// start button has to be made last: the show methods take m_start as the sign that the other
// widgets exist. The closing showConsoles catches up with signals that came too early to be shown.
void ScrapeOptionsPage::makeOptions()
{
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(16);
    options->addWidget(divider(m_options));
    options->addWidget(makeConsoleSection());
    options->addWidget(divider(m_options));
    options->addWidget(makeMediaSection());
    options->addWidget(divider(m_options));
    options->addWidget(makePreferencesSection());
    options->addWidget(divider(m_options));
    options->addWidget(makeStartButton());
    ScreenScraperViewModel& model = m_state->model();
    // Since activated is sent for a user's choice, refilling the list does not change the selected
    // console. "All Consoles" carries no item data, so its variant is invalid and the view model
    // gets nullopt, which stands for no filter.
    connect(m_console, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_console->itemData(index);
        m_state->model().setSelectedConsole(data.isValid() ? ConsoleType::fromRawValue(data.toString())
                                                           : std::nullopt);
    });
    const QList<std::pair<QCheckBox*, void (ScreenScraperViewModel::*)(bool)>> toggles{
        {m_covers, &ScreenScraperViewModel::setDownloadCovers},
        {m_logos, &ScreenScraperViewModel::setDownloadLogos},
        {m_videos, &ScreenScraperViewModel::setDownloadVideos},
        {m_screenshots, &ScreenScraperViewModel::setDownloadScreenshots},
        {m_fanart, &ScreenScraperViewModel::setDownloadFanart},
        {m_marquees, &ScreenScraperViewModel::setDownloadMarquees},
        {m_manuals, &ScreenScraperViewModel::setDownloadManuals},
        {m_updateInfo, &ScreenScraperViewModel::setUpdateGameInfo}};
    // Unlike activated, toggled is also sent when code changes a box, so these setters run during
    // showOptions too.
    for (const auto& [box, setter] : toggles)
        connect(box, &QCheckBox::toggled, &model, setter);
    connect(m_advancedToggle, &QToolButton::toggled, &model,
            &ScreenScraperViewModel::setShowAdvancedMediaOptions);
    // A clicked signal, unlike toggled, is not sent by setChecked, so showOptions can move the
    // segments without calling back. The model is also the context of the connection, so the
    // lambda ends together with the object it refers to.
    connect(m_addMissing, &QPushButton::clicked, &model, [&model] { model.setReplaceExisting(false); });
    connect(m_replace, &QPushButton::clicked, &model, [&model] { model.setReplaceExisting(true); });
    connect(m_region, &QComboBox::activated, this,
            [this](int index) { m_state->model().setPreferredRegion(m_region->itemData(index).toString()); });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_state->model().setPreferredLanguage(m_language->itemData(index).toString());
    });
    connect(m_start, &QPushButton::clicked, m_state.get(), &ScrapeOptionsState::pressStart);

    showConsoles();
}

// Defaulted here because unique_ptr needs the full type of ScrapeOptionsState to delete it, and
// the header only declares that type. Members are destroyed before QWidget deletes its children,
// so a child's destructor must not use the state.
ScrapeOptionsPage::~ScrapeOptionsPage() = default;

// A widget gets a show event each time it is shown again, for instance after its window was
// hidden. m_appeared keeps the account check and the console listing to the first one.
void ScrapeOptionsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // The returned task is not awaited: the coroutine continues by itself and its results arrive
    // through the state's signals.
    m_state->appear();
    // Opened while its batch runs: the batch's progress shows over it.
    if (m_state->model().isDownloading())
        QTimer::singleShot(0, this, &ScrapeOptionsPage::openProgressSheet);
}

QWidget* ScrapeOptionsPage::makeHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(12);
    column->addWidget(new Badge(header), 0, Qt::AlignHCenter);
    auto* title = plainLabel(QStringLiteral("ScreenScraper Media Downloader"), header);
    scaleFont(title, 1.4, QFont::DemiBold);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* line =
        plainLabel(QStringLiteral("Download covers, logos, videos and metadata for your games"), header);
    scaleFont(line, 0.85);
    // The role is looked up in the current palette, so the dimmed text follows a change of theme,
    // which a fixed colour would not.
    line->setForegroundRole(QPalette::PlaceholderText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    return header;
}

// The box and the count are left empty here. showConsoles fills the list, and does so again when
// the state announces other consoles.
QWidget* ScrapeOptionsPage::makeConsoleSection()
{
    QFrame* section =
        panel(QStringLiteral("scrapeConsoleSection"), QStringLiteral("rgba(10, 122, 255, 20)"), 10, this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* title = plainLabel(QStringLiteral("Select Console"), section);
    scaleFont(title, 1.05, QFont::Bold);
    column->addWidget(title);
    m_console = new ScrollSafeComboBox(section);
    m_console->setObjectName(QStringLiteral("scrapeConsole"));
    // The visible title is a separate label with no link to the box, so a screen reader needs the
    // name given here.
    m_console->setAccessibleName(QStringLiteral("Console"));
    m_console->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_console);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(Icons::label(QStringLiteral("gamecontroller.fill"), blue, 16, section));
    m_count = new QLabel(section);
    m_count->setObjectName(QStringLiteral("scrapeGameCount"));
    // Rich text is needed for the bold tags showStart puts around the number. Nothing but that
    // number is inserted, so no escaping is required.
    m_count->setTextFormat(Qt::RichText);
    countRow->addWidget(m_count, 1);
    column->addLayout(countRow);
    return section;
}

// The boxes are made unchecked and unconnected. makeOptions connects them after all sections
// exist, and showOptions then brings them to the view model's values.
QWidget* ScrapeOptionsPage::makeMediaSection()
{
    QFrame* section =
        panel(QStringLiteral("scrapeMediaSection"), QStringLiteral("rgba(128, 128, 128, 20)"), 10, this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* title = plainLabel(QStringLiteral("Media Types"), section);
    scaleFont(title, 1.05, QFont::Bold);
    column->addWidget(title);
    m_covers = toggle(QStringLiteral("Covers (Box Art)"), QStringLiteral("photo.fill"),
                      QStringLiteral("scrapeCovers"), section);
    m_logos = toggle(QStringLiteral("Logos (Wheels)"), QStringLiteral("circle.hexagongrid.fill"),
                     QStringLiteral("scrapeLogos"), section);
    m_videos = toggle(QStringLiteral("Videos"), QStringLiteral("video.fill"), QStringLiteral("scrapeVideos"),
                      section);
    for (QCheckBox* box : {m_covers, m_logos, m_videos})
        column->addWidget(box);

    m_advancedToggle = new QToolButton(section);
    m_advancedToggle->setObjectName(QStringLiteral("scrapeAdvancedToggle"));
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setIcon(Icons::symbol(QStringLiteral("ellipsis.circle"), blue));
    m_advancedToggle->setText(QStringLiteral("Advanced Media Options"));
    column->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    column->addWidget(makeAdvancedMedia(section));

    column->addWidget(divider(section));
    // Made without text, like the mode segments and the hint below. showTexts fills them in, which
    // lets a change of language replace the texts without rebuilding the section.
    m_existingTitle = plainLabel(QString(), section, QStringLiteral("scrapeExistingTitle"));
    scaleFont(m_existingTitle, 0.95, QFont::DemiBold);
    column->addWidget(m_existingTitle);
    column->addLayout(makeModeSegments(section));
    m_modeHint = plainLabel(QString(), section, QStringLiteral("scrapeModeHint"));
    scaleFont(m_modeHint, 0.85);
    m_modeHint->setForegroundRole(QPalette::PlaceholderText);
    m_modeHint->setWordWrap(true);
    column->addWidget(m_modeHint);
    column->addWidget(divider(section));
    m_updateInfo = toggle(QStringLiteral("Update Game Info"), QStringLiteral("info.circle.fill"),
                          QStringLiteral("scrapeUpdateInfo"), section);
    column->addWidget(m_updateInfo);
    return section;
}

// The additional media the advanced toggle shows, with their note.
QWidget* ScrapeOptionsPage::makeAdvancedMedia(QWidget* section)
{
    // The block is made at once and merely hidden when not wanted, so its boxes exist for
    // showOptions and stay connected whether or not they can be seen.
    m_advanced = new QWidget(section);
    m_advanced->setObjectName(QStringLiteral("scrapeAdvanced"));
    auto* advanced = new QVBoxLayout(m_advanced);
    advanced->setContentsMargins(20, 0, 0, 0);
    advanced->setSpacing(8);
    advanced->addWidget(divider(m_advanced));
    auto* additional = plainLabel(QStringLiteral("Additional Media"), m_advanced);
    scaleFont(additional, 0.85);
    additional->setForegroundRole(QPalette::PlaceholderText);
    advanced->addWidget(additional);
    m_screenshots =
        toggle(QStringLiteral("Screenshots & Title Screens"), QStringLiteral("photo.on.rectangle"),
               QStringLiteral("scrapeScreenshots"), m_advanced);
    m_fanart = toggle(QStringLiteral("Fan Art"), QStringLiteral("paintbrush.fill"),
                      QStringLiteral("scrapeFanart"), m_advanced);
    m_marquees = toggle(QStringLiteral("Marquees"), QStringLiteral("rectangle.portrait.fill"),
                        QStringLiteral("scrapeMarquees"), m_advanced);
    m_manuals = toggle(QString(), QStringLiteral("book.fill"), QStringLiteral("scrapeManuals"), m_advanced);
    for (QCheckBox* box : {m_screenshots, m_fanart, m_marquees, m_manuals})
        advanced->addWidget(box);
    auto* note =
        plainLabel(QStringLiteral("Note: Additional media may not be available for all games"), m_advanced);
    scaleFont(note, 0.75);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setWordWrap(true);
    advanced->addWidget(note);
    return m_advanced;
}

// Two exclusive segments: add the missing media, or replace what is there.
QLayout* ScrapeOptionsPage::makeModeSegments(QWidget* section)
{
    // The layout has no parent until the caller adds it to its column, whereas the buttons belong
    // to the section from the start.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_addMissing = new QPushButton(section);
    m_addMissing->setObjectName(QStringLiteral("scrapeModeAddMissing"));
    m_replace = new QPushButton(section);
    m_replace->setObjectName(QStringLiteral("scrapeModeReplace"));
    // A button group is exclusive by default: checking one segment unchecks the other, and a click
    // on the checked one leaves it checked. One mode is therefore always shown once showOptions
    // has set the first.
    auto* group = new QButtonGroup(section);
    // The chosen side is filled with the accent colour.
    const QString look = QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); padding: 4px 12px; background: palette(button);"
        " color: palette(button-text); %1 }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }");
    m_addMissing->setStyleSheet(
        look.arg(QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")));
    // The inserted text stands at the end of the rule, so its missing left border overrides the
    // general one. The two segments then share a line of one pixel instead of showing two side by
    // side.
    m_replace->setStyleSheet(look.arg(
        QStringLiteral("border-left: none; border-top-right-radius: 6px; border-bottom-right-radius: 6px;")));
    for (QPushButton* segment : {m_addMissing, m_replace}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    return segments;
}

QWidget* ScrapeOptionsPage::makePreferencesSection()
{
    QFrame* section = panel(QStringLiteral("scrapePreferencesSection"),
                            QStringLiteral("rgba(128, 128, 128, 20)"), 10, this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* title = plainLabel(QStringLiteral("Preferences"), section);
    scaleFont(title, 1.05, QFont::Bold);
    column->addWidget(title);
    // Makes one labelled row in the section and returns its box, which the caller keeps. Only the
    // label, names and entries differ between the region and the language.
    const auto row = [section, column](const QString& label, const QString& name, const QString& accessible,
                                       const QList<std::pair<QString, QString>>& rows) {
        auto* line = new QHBoxLayout;
        auto* text = plainLabel(label, section);
        // The same width for both labels lets the two boxes start on one vertical line.
        text->setFixedWidth(80);
        line->addWidget(text);
        auto* box = new ScrollSafeComboBox(section);
        box->setObjectName(name);
        box->setAccessibleName(accessible);
        // The first entry added becomes the current one, so the boxes begin at World and English
        // until showOptions applies the view model's codes.
        for (const auto& [shown, value] : rows)
            box->addItem(shown, value);
        line->addWidget(box, 1);
        column->addLayout(line);
        return box;
    };
    m_region =
        row(QStringLiteral("Region:"), QStringLiteral("scrapeRegion"), QStringLiteral("Region"), regions);
    m_language = row(QStringLiteral("Language:"), QStringLiteral("scrapeLanguage"),
                     QStringLiteral("Language"), languages);
    return section;
}

QWidget* ScrapeOptionsPage::makeStartButton()
{
    // From here on hasOptions is true and the show methods no longer return early, although the
    // subtitle label does not exist yet. This works because the code up to the end of makeOptions
    // does not go back to the event loop, so no queued call can come in between.
    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("scrapeStart"));
    m_start->setAutoDefault(false);
    m_start->setCursor(Qt::PointingHandCursor);
    // The labels take their colour from the sheet too: a palette of their own would give way to
    // the window's when it changes.
    m_start->setStyleSheet(
        QStringLiteral("#scrapeStart { border: none; border-radius: 12px; background: qlineargradient(x1:0, "
                       "y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); } "
                       "#scrapeStart:disabled { background: %3; } "
                       "#scrapeStart QLabel, #scrapeStart QLabel:disabled { color: white; }")
            .arg(startBlue.name(), startPurple.name(), startDisabled.name()));
    // The icon and the two lines of text are laid out as child widgets, because a push button by
    // itself draws one text in one font.
    auto* row = new QHBoxLayout(m_start);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(Icons::label(QStringLiteral("arrow.down.circle.fill"), Qt::white, 24, m_start));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("Start Download"), m_start);
    scaleFont(title, 1.05, QFont::Bold);
    m_startSubtitle = plainLabel(QString(), m_start, QStringLiteral("scrapeStartSubtitle"));
    scaleFont(m_startSubtitle, 0.85);
    for (QLabel* label : {title, m_startSubtitle}) {
        // Mouse events go through the labels to the button below, so pressing the text works like
        // pressing the bare fill.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    // A push button takes its size hint from its own text and icon, which are empty here, and not
    // from a layout inside it. Without this minimum the two lines could be squeezed. It is
    // measured after the fonts are scaled, as they decide the height.
    m_start->setMinimumHeight(row->sizeHint().height());
    return m_start;
}

// Rebuilds the whole list. Clearing it loses the current row, so the call to showOptions at the
// end is needed to select the view model's console again.
void ScrapeOptionsPage::showConsoles()
{
    if (!m_start)
        return;
    m_console->clear();
    // This row has to stay first, because showOptions uses index 0 for "no console selected".
    m_console->addItem(QStringLiteral("All Consoles"));
    for (ConsoleType console : m_state->availableConsoles())
        m_console->addItem(console.displayName(), console.rawValue());
    showOptions();
}

void ScrapeOptionsPage::showOptions()
{
    if (!m_start)
        return;
    const ScreenScraperViewModel& model = m_state->model();
    // The remaining lines run even while the choices are hidden, so they are up to date at the
    // moment a login reveals them.
    m_options->setVisible(m_state->account().view() == ScrapeAccountState::View::summary);
    const std::optional<ConsoleType>& console = model.selectedConsole();
    const QVariant selected = console ? QVariant(console->rawValue()) : QVariant();
    // A selected console that is not in the list gives -1, and the box keeps its row. That can
    // happen before the consoles have been listed.
    const int index = console ? m_console->findData(selected) : 0;
    if (index >= 0 && index != m_console->currentIndex())
        m_console->setCurrentIndex(index);
    // The values are read before the first box changes, because setChecked calls the setters while
    // the loop runs. Each setter then receives the value its getter returned, not a new one.
    const QList<std::pair<QCheckBox*, bool>> toggles{
        {m_covers, model.downloadCovers()},   {m_logos, model.downloadLogos()},
        {m_videos, model.downloadVideos()},   {m_screenshots, model.downloadScreenshots()},
        {m_fanart, model.downloadFanart()},   {m_marquees, model.downloadMarquees()},
        {m_manuals, model.downloadManuals()}, {m_updateInfo, model.updateGameInfo()}};
    for (const auto& [box, on] : toggles)
        if (box->isChecked() != on)
            box->setChecked(on);
    if (m_advancedToggle->isChecked() != model.showAdvancedMediaOptions())
        m_advancedToggle->setChecked(model.showAdvancedMediaOptions());
    m_advanced->setVisible(model.showAdvancedMediaOptions());
    // The exclusive group ignores unchecking its checked button. When the mode turns to replace,
    // this line therefore has no effect and the next one checks m_replace, which unchecks
    // m_addMissing. In the other direction this line already does both.
    m_addMissing->setChecked(!model.replaceExisting());
    m_replace->setChecked(model.replaceExisting());
    selectData(m_region, model.preferredRegion());
    selectData(m_language, model.preferredLanguage());
    showTexts();
}

// Sets the texts that have a translation; the other titles on the page are fixed. The hint also
// depends on the mode, which is why showOptions ends here and not only a change of language does.
void ScrapeOptionsPage::showTexts()
{
    if (!m_start)
        return;
    const ScreenScraperViewModel& model = m_state->model();
    m_manuals->setText(m_localization.localized(QStringLiteral("ss_download_manuals")));
    m_existingTitle->setText(m_localization.localized(QStringLiteral("ss_existing_files")));
    m_addMissing->setText(m_localization.localized(QStringLiteral("ss_mode_add_missing")));
    m_replace->setText(m_localization.localized(QStringLiteral("ss_mode_replace")));
    m_modeHint->setText(m_localization.localized(model.replaceExisting()
                                                     ? QStringLiteral("ss_mode_replace_hint")
                                                     : QStringLiteral("ss_mode_add_missing_hint")));
    showStart();
}

// The count, the subtitle and the enabled state rest on the same number, so they are refreshed
// together. It also runs when a batch starts or ends, which disables the button and enables it
// again.
void ScrapeOptionsPage::showStart()
{
    if (!m_start)
        return;
    m_count->setText(QStringLiteral("<b>%1</b> games selected").arg(m_state->filteredGamesCount()));
    m_startSubtitle->setText(m_state->startSubtitle());
    m_start->setEnabled(m_state->canStart());
}

void ScrapeOptionsPage::askConfirmation()
{
    if (m_confirmation)
        return;
    // The title heads the alert in bold, over the message.
    auto* box = new QMessageBox(QMessageBox::Warning, m_state->confirmationTitle(),
                                m_state->confirmationTitle(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("scrapeReplaceConfirm"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(m_state->confirmationMessage());
    // The name belongs to Qt's own label inside the message box, so it may not be found; the
    // heading then just keeps its font.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        scaleFont(heading, 1.0, QFont::Bold);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* replace = box->addButton(m_state->confirmationButton(), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("scrapeReplaceConfirmButton"));
    // A copy of the palette is changed in one role and set back, which leaves the button's other
    // colours alone.
    QPalette destructive = replace->palette();
    destructive.setColor(QPalette::ButtonText, ScrapeProgressRules::colour(ScrapeProgressRules::Tint::red));
    replace->setPalette(destructive);
    QPushButton* cancel = box->addButton(m_state->cancelText(), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("scrapeReplaceCancel"));
    // Return at first and Escape both mean Cancel, so neither key replaces files by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Calls startDownload directly, since pressStart would ask for confirmation again. Any other
    // way of closing the alert starts nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, replace](QAbstractButton* clicked) {
        if (clicked == replace)
            m_state->startDownload();
    });
    AlertFit::fit(*box);
    m_confirmation = box;
    // Shows the alert modally but returns at once, so the answer arrives through the connection
    // above. The pointer is set first, so a repeated request finds it.
    box->open();
}

// Called when a download starts and when the page first appears during a running batch. The first
// check also avoids calling an empty std::function, which would throw.
void ScrapeOptionsPage::openProgressSheet()
{
    if (!m_makeProgressSheet || m_progress)
        return;
    QDialog* sheet = m_makeProgressSheet(this, m_state->model());
    // The factory may decline by returning null; the download goes on without a sheet.
    if (!sheet)
        return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_progress = sheet;
    sheet->open();
}

// The signal comes both when an error is raised and when it is dismissed, so the flag is read
// first. A closed sheet can exist for a moment until it is deleted, which is why its visibility
// counts and not just the pointer.
void ScrapeOptionsPage::showErrorAlert()
{
    ScreenScraperViewModel& model = m_state->model();
    // The progress sheet shows the view model's alerts while it is open.
    if (!model.showError() || m_error || (m_progress && m_progress->isVisible()))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), model.errorMessage(),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("scrapeError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished is sent for Ok, Escape and the window's close button alike, so the error flag is
    // cleared however the alert goes away.
    connect(box, &QMessageBox::finished, this, [this] { m_state->dismissError(); });
    AlertFit::fit(*box);
    m_error = box;
    box->open();
}
