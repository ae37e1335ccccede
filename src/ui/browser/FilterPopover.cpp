/*
 * Keeps the filter controls and the model's filters in step in both directions. A change to a
 * control makes apply build a complete filter set and send it to the model; the model's
 * filtersChanged then makes refresh rewrite the controls. m_refreshing breaks the circle, since
 * rewriting a control emits the same signals as a user's change. The texts and choices are filled
 * in by refresh, not by the constructor.
 */
#include "ui/browser/FilterPopover.h"

#include "ui/BuiltInText.h"
#include "ui/browser/BrowserModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The new layout joins its parent before any widget is added, so the popover adopts those widgets.
QVBoxLayout* block(QVBoxLayout* parent)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(4);
    parent->addLayout(layout);
    return layout;
}

} // namespace

FilterPopover::FilterPopover(BrowserModel& model, LocalizationManager& localization, QWidget* parent)
    : PopoverFrame(parent), m_model(model), m_localization(localization)
{
    setObjectName(QStringLiteral("filterPopover"));
    setFixedWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    m_title = new QLabel;
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    layout->addWidget(m_title);

    const auto caption = [] {
        auto* label = new QLabel;
        label->setForegroundRole(QPalette::PlaceholderText);
        return label;
    };
    QVBoxLayout* genreBlock = block(layout);
    m_genreCaption = caption();
    m_genre = new QComboBox;
    m_genre->setObjectName(QStringLiteral("genreFilter"));
    genreBlock->addWidget(m_genreCaption);
    genreBlock->addWidget(m_genre);

    QVBoxLayout* yearBlock = block(layout);
    m_yearCaption = caption();
    m_year = new QComboBox;
    m_year->setObjectName(QStringLiteral("yearFilter"));
    yearBlock->addWidget(m_yearCaption);
    yearBlock->addWidget(m_year);

    QVBoxLayout* ratingBlock = block(layout);
    m_ratingCaption = caption();
    m_ratingCaption->setObjectName(QStringLiteral("ratingCaption"));
    m_rating = new QSlider(Qt::Horizontal);
    m_rating->setObjectName(QStringLiteral("ratingFilter"));
    m_rating->setRange(0, 10); // half stars
    // The default page step of 10 would cross the whole range at once.
    m_rating->setPageStep(1);
    ratingBlock->addWidget(m_ratingCaption);
    ratingBlock->addWidget(m_rating);

    m_onlyCompleted = new QCheckBox;
    m_onlyCompleted->setObjectName(QStringLiteral("onlyCompletedFilter"));
    layout->addWidget(m_onlyCompleted);

    m_reset = new QPushButton;
    m_reset->setObjectName(QStringLiteral("resetFilters"));
    layout->addWidget(m_reset, 0, Qt::AlignLeft);

    connect(m_genre, &QComboBox::currentIndexChanged, this, &FilterPopover::apply);
    connect(m_year, &QComboBox::currentIndexChanged, this, &FilterPopover::apply);
    connect(m_rating, &QSlider::valueChanged, this, &FilterPopover::apply);
    connect(m_onlyCompleted, &QCheckBox::toggled, this, &FilterPopover::apply);
    // Reset goes to the model directly; the controls follow when it reports filtersChanged.
    connect(m_reset, &QPushButton::clicked, &m_model, &BrowserModel::resetFilters);
    connect(&m_model, &BrowserModel::filtersChanged, this, &FilterPopover::refresh);
}

void FilterPopover::popUp(QWidget* anchor)
{
    // Filled before it opens, because games, filters or language may have changed since the last
    // time.
    refresh();
    popUpUnder(anchor);
    m_model.setShowingFilterPopover(true);
}

void FilterPopover::hideEvent(QHideEvent* event)
{
    // Telling the model here covers each way of closing, not just one button or key.
    PopoverFrame::hideEvent(event);
    m_model.setShowingFilterPopover(false);
}

void FilterPopover::refresh()
{
    // Clearing and refilling the boxes emits index changes. Without the flag, apply would send
    // half-filled filters and change the object that `filters` refers to in mid-refresh.
    m_refreshing = true;
    const BrowserFilters& filters = m_model.filters();
    const auto text = [this](const char16_t* key, const char16_t* builtIn) {
        return BuiltInText::text(m_localization, QString::fromUtf16(key), QString::fromUtf16(builtIn));
    };
    m_title->setText(text(u"filters", u"Filtri"));
    m_genreCaption->setText(text(u"genre", u"Genere"));
    m_yearCaption->setText(text(u"year", u"Anno"));
    m_onlyCompleted->setText(text(u"only_completed", u"Solo giochi completati"));
    m_reset->setText(text(u"reset_filters", u"Azzera filtri"));

    m_genre->clear();
    m_genre->addItem(text(u"all_genres", u"Tutti i generi"));
    for (const QString& genre : m_model.availableGenres())
        m_genre->addItem(genre, genre);
    // Entry 0 stands for all genres and carries no data. A genre no longer on offer gives -1 from
    // findData, which is raised to 0.
    m_genre->setCurrentIndex(filters.genre ? std::max(m_genre->findData(*filters.genre), 0) : 0);

    m_year->clear();
    m_year->addItem(text(u"all_years", u"Tutti gli anni"));
    // The number is stored as data, so apply does not have to parse the label.
    for (qint64 year : m_model.availableYears())
        m_year->addItem(QString::number(year), year);
    m_year->setCurrentIndex(filters.year ? std::max(m_year->findData(*filters.year), 0) : 0);

    // The slider counts half stars: 3.5 stars sit at 7.
    m_rating->setValue(int(filters.minRatingStars * 2));
    const QString minimum = filters.minRatingStars > 0
                                ? QString::number(filters.minRatingStars, 'f', 1) + QStringLiteral("★")
                                : text(u"none", u"Nessuno");
    m_ratingCaption->setText(BuiltInText::format(m_localization, QStringLiteral("min_rating_format"),
                                                 QStringLiteral("Voto minimo: %@"), {minimum}));
    m_onlyCompleted->setChecked(filters.onlyCompleted);
    m_reset->setVisible(filters.isActive());
    m_refreshing = false;
}

void FilterPopover::apply()
{
    if (m_refreshing)
        return;
    // Starts from the defaults, so a box at entry 0 leaves its filter unset.
    BrowserFilters filters;
    if (m_genre->currentIndex() > 0)
        filters.genre = m_genre->currentData().toString();
    if (m_year->currentIndex() > 0)
        filters.year = m_year->currentData().toLongLong();
    // The divisor must be floating point: 7 / 2.0 is 3.5, while integer division would lose the
    // half star.
    filters.minRatingStars = m_rating->value() / 2.0;
    filters.onlyCompleted = m_onlyCompleted->isChecked();
    // This can run refresh before it returns, so the controls are read beforehand.
    m_model.setFilters(filters);
}
