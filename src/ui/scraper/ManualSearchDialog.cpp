/*
 * Builds a fixed-size sheet from top to bottom and then keeps it in step with the view model. User
 * actions go to the model: edited text, a search, a picked result or a cancel. The model's change
 * signals come back to the show methods, which read the current values from the model again
 * instead of taking them from the signal. Those methods write to widgets that the make methods
 * create, so building comes first, then connecting, then a first showing. The model is held
 * weakly, and the show methods fall back to an empty or idle display, or leave the widget alone,
 * once it is gone.
 */
#include "ui/scraper/ManualSearchDialog.h"

#include "scraper/ScreenScraperViewModel.h"
#include "ui/Icons.h"
#include "ui/PlainLabel.h"
#include "ui/RetiredWidgets.h"
#include "ui/ShownText.h"
#include "ui/Spinner.h"
#include "ui/scraper/ManualSearchResultRow.h"
#include "ui/scraper/ManualSearchRules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The line has no parent at first; adding it to the dialog's layout hands it over to the dialog.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A centred column of a symbol or spinner over its texts, at most 200 high.
QWidget* centredState(const QList<QWidget*>& parts)
{
    // The layout is installed on the page, so the parts added to it become children of the page
    // and are deleted with it.
    auto* page = new QWidget;
    page->setMaximumHeight(200);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    // Equal stretches above and below the parts share the spare height, which keeps them in the
    // middle.
    layout->addStretch(1);
    for (QWidget* part : parts)
        layout->addWidget(part, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

ManualSearchDialog::ManualSearchDialog(ScreenScraperViewModel& model, QWidget* parent)
    : QDialog(parent), m_model(&model)
{
    setObjectName(QStringLiteral("manualSearchSheet"));
    setWindowTitle(QStringLiteral("Manual Game Search"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addLayout(makeHeader());
    layout->addWidget(divider());
    layout->addLayout(makeSearchBlock());
    layout->addWidget(divider());
    // The only item with a stretch factor, so it takes the height the other blocks leave over.
    layout->addWidget(makeResultsArea(), 1);
    layout->addWidget(divider());
    layout->addLayout(makeFooter());

    connectSearchField();
    connectModel(model);

    // The signals report later changes only, so what the model already holds is shown once here.
    // Saving state and visible page need no call of their own, because showResults ends with both.
    showHeader();
    showTerm();
    showButton();
    showError();
    showResults();
}

QLayout* ManualSearchDialog::makeHeader()
{
    const QColor accent = palette().color(QPalette::Highlight);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(Icons::label(QStringLiteral("magnifyingglass.circle.fill"), accent, 48), 0,
                      Qt::AlignHCenter);
    header->addWidget(plainLabel(QStringLiteral("Manual Game Search"), 1.4, true), 0, Qt::AlignHCenter);
    // Starts empty; showHeader fills it, or hides it when there is no game.
    m_subtitle = plainLabel({}, 1.0, false, true);
    m_subtitle->setObjectName(QStringLiteral("manualSearchSubtitle"));
    header->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    header->addWidget(
        plainLabel(QStringLiteral("Try different search terms to find your game"), 0.85, false, true), 0,
        Qt::AlignHCenter);
    return header;
}

QLayout* ManualSearchDialog::makeSearchBlock()
{
    auto* searchBlock = new QVBoxLayout;
    searchBlock->setSpacing(8);
    searchBlock->addWidget(plainLabel(QStringLiteral("Search Term")));
    searchBlock->addLayout(makeSearchField());
    searchBlock->addWidget(makeErrorRow());
    return searchBlock;
}

// The term and, beside it, the search button with its spinner inside.
QLayout* ManualSearchDialog::makeSearchField()
{
    auto* field = new QHBoxLayout;
    m_term = new QLineEdit;
    m_term->setObjectName(QStringLiteral("manualSearchTerm"));
    m_term->setPlaceholderText(QStringLiteral("Enter game title..."));
    field->addWidget(m_term, 1);
    m_button = new QPushButton;
    m_button->setObjectName(QStringLiteral("manualSearchButton"));
    m_button->setToolTip(QStringLiteral("Search ScreenScraper"));
    m_button->setIconSize(QSize(16, 16));
    // A fixed width keeps the text field from shifting when the icon gives way to the spinner.
    m_button->setFixedWidth(40);
    // Return in the text field already starts a search. As an auto-default button this one could
    // also be clicked by the dialog for the same key press, which would search twice.
    m_button->setAutoDefault(false);
    // The button gets a layout of its own so that the spinner sits centred inside it, where the
    // icon is otherwise drawn.
    auto* buttonLayout = new QHBoxLayout(m_button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonSpinner = new Spinner(1.0);
    m_buttonSpinner->setObjectName(QStringLiteral("manualSearchSpinner"));
    buttonLayout->addWidget(m_buttonSpinner, 0, Qt::AlignCenter);
    field->addWidget(m_button);
    return field;
}

QWidget* ManualSearchDialog::makeErrorRow()
{
    // Symbol and text share one container, so showError hides or shows both with a single call.
    m_errorRow = new QWidget;
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(
        Icons::label(QStringLiteral("exclamationmark.triangle.fill"), QColor(0xff, 0x95, 0x00), 14));
    m_error = plainLabel({}, 0.85, false, true);
    m_error->setObjectName(QStringLiteral("manualSearchError"));
    m_error->setWordWrap(true);
    errorLayout->addWidget(m_error, 1);
    return m_errorRow;
}

// The results, the search under way, or the prompt before any search.
QWidget* ManualSearchDialog::makeResultsArea()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_area = new QStackedWidget;
    m_area->setObjectName(QStringLiteral("manualSearchArea"));
    // The order of adding fixes the page indexes that showArea uses: 0 for the results, 1 for the
    // running search, 2 for the prompt. A new page must go at the end or showArea must change with
    // it.
    m_area->addWidget(makeResultsPage());
    auto* searchingText = plainLabel(QStringLiteral("Searching ScreenScraper..."), 0.85, false, true);
    searchingText->setObjectName(QStringLiteral("manualSearchSearching"));
    m_area->addWidget(centredState({new Spinner(1.0), searchingText}));
    auto* emptyTitle = plainLabel(QStringLiteral("No results yet"), 1.0, false, true);
    emptyTitle->setObjectName(QStringLiteral("manualSearchEmpty"));
    m_area->addWidget(centredState(
        {Icons::label(QStringLiteral("doc.text.magnifyingglass"), secondary, 48), emptyTitle,
         plainLabel(QStringLiteral("Enter a search term and click search"), 0.85, false, true)}));
    return m_area;
}

// The heading over a scrolling column of result rows, which ends with the saving row.
QWidget* ManualSearchDialog::makeResultsPage()
{
    auto* resultsPage = new QWidget;
    auto* resultsLayout = new QVBoxLayout(resultsPage);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_heading = plainLabel({}, 1.0, true);
    m_heading->setObjectName(QStringLiteral("manualSearchHeading"));
    resultsLayout->addWidget(m_heading);
    resultsLayout->addWidget(plainLabel(QStringLiteral("Select the correct game:"), 0.85, false, true));
    auto* scroll = new QScrollArea;
    // The column of rows follows the width of the viewport, so long names and synopses wrap
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(300);
    auto* rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    // The saving row and the stretch stay in this layout for good. Result rows are inserted in
    // front of them: with three results the rows are items 0 to 2, the saving row is item 3 and
    // the stretch item 4.
    m_rowsLayout->addWidget(makeSavingRow());
    m_rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    resultsLayout->addWidget(scroll, 1);
    return resultsPage;
}

QWidget* ManualSearchDialog::makeSavingRow()
{
    // Kept out of m_rows, so rebuilding the results does not retire it.
    m_saving = new QWidget;
    m_saving->setObjectName(QStringLiteral("manualSearchSaving"));
    auto* savingLayout = new QHBoxLayout(m_saving);
    savingLayout->setContentsMargins(0, 0, 0, 0);
    savingLayout->addWidget(new Spinner(0.7));
    savingLayout->addWidget(plainLabel(QStringLiteral("Saving…"), 0.85, false, true));
    savingLayout->addStretch(1);
    return m_saving;
}

QLayout* ManualSearchDialog::makeFooter()
{
    auto* bottom = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("manualSearchCancel"));
    // Without this the dialog could take Cancel as its default button, and Return in the text
    // field would close the sheet.
    cancel->setAutoDefault(false);
    bottom->addWidget(cancel);
    bottom->addStretch(1);
    m_count = plainLabel({}, 0.85, false, true);
    m_count->setObjectName(QStringLiteral("manualSearchCount"));
    bottom->addWidget(m_count);
    // Goes through the overridden reject, the same path Escape takes, so both tell the model to
    // cancel.
    connect(cancel, &QPushButton::clicked, this, &ManualSearchDialog::reject);
    return bottom;
}

void ManualSearchDialog::connectSearchField()
{
    // textEdited fires for the user's typing but not for setText, so a term written by showTerm is
    // not sent back to the model.
    connect(m_term, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setManualSearchTerm(text);
    });
    // Return searches whatever the button's state; the view model reports a blank term.
    connect(m_term, &QLineEdit::returnPressed, this, &ManualSearchDialog::search);
    connect(m_button, &QPushButton::clicked, this, &ManualSearchDialog::search);
}

void ManualSearchDialog::connectModel(ScreenScraperViewModel& model)
{
    connect(&model, &ScreenScraperViewModel::manualSearchGameChanged, this, &ManualSearchDialog::showHeader);
    connect(&model, &ScreenScraperViewModel::manualSearchTermChanged, this, &ManualSearchDialog::showTerm);
    // A new term affects the button as well as the field, since whether a search is possible
    // depends on the term.
    connect(&model, &ScreenScraperViewModel::manualSearchTermChanged, this, &ManualSearchDialog::showButton);
    connect(&model, &ScreenScraperViewModel::isSearchingChanged, this, &ManualSearchDialog::showButton);
    connect(&model, &ScreenScraperViewModel::isSearchingChanged, this, &ManualSearchDialog::showArea);
    connect(&model, &ScreenScraperViewModel::manualSearchErrorChanged, this, &ManualSearchDialog::showError);
    connect(&model, &ScreenScraperViewModel::manualSearchResultsChanged, this,
            &ManualSearchDialog::showResults);
    connect(&model, &ScreenScraperViewModel::isDownloadingChanged, this, &ManualSearchDialog::showSaving);
    // Calls QDialog::done directly rather than reject, so a search closed by the model is not
    // cancelled a second time. The visibility test keeps an already closed dialog from finishing
    // again.
    connect(&model, &ScreenScraperViewModel::showManualSearchChanged, this, [this] {
        if (m_model && !m_model->showManualSearch() && isVisible())
            QDialog::done(QDialog::Accepted);
    });
    // Without its model the dialog has nothing to work on, so it closes as rejected.
    connect(&model, &QObject::destroyed, this, [this] { QDialog::done(QDialog::Rejected); });
}

// Passes no term, because each edit has already been stored in the model by the handler in
// connectSearchField.
void ManualSearchDialog::search()
{
    if (m_model)
        m_model->performManualSearch();
}

void ManualSearchDialog::reject()
{
    // The running search or apply still ends in the view model.
    if (m_model)
        m_model->cancelManualSearch();
    // If cancelling makes the model clear its show flag, the handler in connectModel has closed
    // the dialog by now, and a second close is skipped.
    if (isVisible())
        QDialog::reject();
}

void ManualSearchDialog::showHeader()
{
    const bool hasGame = m_model && m_model->manualSearchGame();
    m_subtitle->setVisible(hasGame);
    m_subtitle->setText(
        hasGame ? ManualSearchRules::headerSubtitle(ShownText::of(m_model->manualSearchGame()->titolo))
                : QString());
}

void ManualSearchDialog::showTerm()
{
    // The comparison matters while typing: each edit comes back as a term change, and setText
    // would move the cursor to the end even for equal text, so a correction in mid-word would lose
    // its place.
    if (m_model && m_term->text() != m_model->manualSearchTerm())
        m_term->setText(m_model->manualSearchTerm());
}

// Runs for changes of both the term and the searching flag. During a search the icon is emptied so
// that it does not show behind the spinner; without a model the button is disabled.
void ManualSearchDialog::showButton()
{
    const bool searching = m_model && m_model->isSearching();
    m_button->setEnabled(m_model && ManualSearchRules::canSearch(m_model->manualSearchTerm(), searching));
    m_button->setIcon(searching ? QIcon() : Icons::symbol(QStringLiteral("magnifyingglass")));
    m_buttonSpinner->setVisible(searching);
}

void ManualSearchDialog::showError()
{
    // The presence of an error decides visibility, not its text; no error hides the row and clears
    // the label.
    const std::optional<QString> error = m_model ? m_model->manualSearchError() : std::nullopt;
    m_errorRow->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

// Rebuilds the whole list on each change instead of comparing old and new results.
void ManualSearchDialog::showResults()
{
    // The old rows have to go first, as new ones are inserted from position 0 and appended to
    // m_rows. A pick is emitted from within a row's mouse handler, so if applying it changes the
    // results, that row is still in use here and must not be deleted on the spot.
    RetiredWidgets::retireAll(m_rows);
    const QList<SSGame> results = m_model ? m_model->manualSearchResults() : QList<SSGame>();
    for (int index = 0; index < results.size(); ++index) {
        auto* row = new ManualSearchResultRow(results.at(index), index);
        // The handler captures its own copy of the result, so a click does not depend on the local
        // list, which is gone by then.
        const SSGame result = results.at(index);
        connect(row, &ManualSearchResultRow::selected, this, [this, result] {
            if (m_model)
                m_model->applyManualSearchResult(result);
        });
        m_rowsLayout->insertWidget(index, row);
        m_rows.append(row);
    }
    m_heading->setText(ManualSearchRules::resultsHeading(results.size()));
    m_count->setVisible(!results.isEmpty());
    m_count->setText(ManualSearchRules::foundCount(results.size()));
    // New rows start enabled, so a download in progress has to be applied to them again. This
    // needs m_rows to be filled already.
    showSaving();
    showArea();
}

void ManualSearchDialog::showArea()
{
    using Area = ManualSearchRules::ResultsArea;
    // A missing model counts as no results and no search.
    const Area area = ManualSearchRules::resultsArea(m_model && !m_model->manualSearchResults().isEmpty(),
                                                     m_model && m_model->isSearching());
    // Translates the chosen area to the page order set in makeResultsArea; whatever is neither
    // results nor searching falls to the prompt at 2.
    m_area->setCurrentIndex(area == Area::results ? 0 : area == Area::searching ? 1 : 2);
}

void ManualSearchDialog::showSaving()
{
    const bool saving = m_model && m_model->isDownloading();
    // The saving row closes the list of results, so it stays hidden when there are none, even
    // during a download.
    m_saving->setVisible(saving && !m_rows.isEmpty());
    // All rows are disabled together, so no second result can be picked while one is being saved;
    // the same loop enables them again afterwards.
    for (ManualSearchResultRow* row : m_rows)
        row->setRowDisabled(saving);
}
