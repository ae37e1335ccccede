/*
 * Shows the overlay diagnosis as a tree of three sections, each with one row per group. The
 * constructor starts diagnose, which computes the reports on a pool and stores them in the state;
 * its changed signal leads to showResult, which builds sections and groups but no item rows. Those
 * are added by fillGroup when a group is first expanded, in chunks through fillFrom so that the
 * event loop keeps running. m_generation ties a pending chunk to the tree it was meant for.
 */
#include "ui/settings/OverlayDiagnosticsSheet.h"

#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "ui/Spinner.h"
#include "ui/TextStyle.h"
#include "ui/settings/OverlayDiagnosticsState.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

enum class Section { missing, unmatched, stray };

// Group rows carry their section and their index in that section's list, from which fillFrom finds
// the items again; filledRole marks a group whose filling has begun.
constexpr int sectionRole = Qt::UserRole;
constexpr int indexRole = Qt::UserRole + 1;
constexpr int filledRole = Qt::UserRole + 2;

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when a reference could dangle. The QPointer is null by then if the sheet and its state are gone.
QCoro::Task<> diagnose(QList<Game> games, QPointer<OverlayDiagnosticsState> state, QThreadPool* pool)
{
    OverlayDiagnostics::GroupedReports result =
        co_await OverlayDiagnostics::groupedReportsAsync(std::move(games), pool);
    if (state)
        state->setResult(std::move(result));
}

// Deletes detached rows a chunk per turn of the event loop: tens of thousands at once would
// stall the window.
void deleteInChunks(std::shared_ptr<QList<QTreeWidgetItem*>> items, qsizetype from = 0)
{
    constexpr qsizetype chunk = 2000;
    const qsizetype end = std::min(items->size(), from + chunk);
    for (qsizetype i = from; i < end; ++i)
        delete items->at(i);
    // With 5000 items the turns delete 0 to 1999, 2000 to 3999 and 4000 to 4999. The shared
    // pointer keeps the list alive between turns, and the application object as context lets the
    // work outlast the sheet.
    if (end < items->size())
        QTimer::singleShot(0, QCoreApplication::instance(), [items, end] { deleteInChunks(items, end); });
}

} // namespace

OverlayDiagnosticsSheet::OverlayDiagnosticsSheet(GameLibraryManager& library,
                                                 LocalizationManager& localization, QWidget* parent,
                                                 QThreadPool* pool)
    : QDialog(parent), m_localization(localization), m_state(new OverlayDiagnosticsState(this)),
      m_frame(*this, QSize(sheetWidth, sheetHeight), QStringLiteral("photo.badge.exclamationmark"),
              QStringLiteral("overlayDiagnostics"))
{
    setObjectName(QStringLiteral("overlayDiagnostics"));

    m_pages = new QStackedWidget;
    auto* loading = new QWidget;
    loading->setObjectName(QStringLiteral("overlayDiagnosticsLoading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setSpacing(12);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner, 0, Qt::AlignHCenter);
    m_running = new QLabel;
    m_running->setObjectName(QStringLiteral("overlayDiagnosticsRunning"));
    m_running->setEnabled(false);
    m_running->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(m_running);
    loadingLayout->addStretch(1);
    m_pages->addWidget(loading);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("overlayDiagnosticsTree"));
    m_tree->setColumnCount(2);
    m_tree->header()->hide();
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Sized once: measuring every row of a large group would stall the window.
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 220);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    // With uniform heights the view need not measure each row, which matters for groups with many
    // items.
    m_tree->setUniformRowHeights(true);
    m_pages->addWidget(m_tree);
    m_frame.layout()->addWidget(m_pages, 1);

    connect(this, &QDialog::finished, m_state, &OverlayDiagnosticsState::close);
    connect(m_state, &OverlayDiagnosticsState::changed, this, &OverlayDiagnosticsSheet::showResult);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &OverlayDiagnosticsSheet::fillGroup);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &OverlayDiagnosticsSheet::showTexts);

    // Without a result yet this ends on the loading page; the diagnosis starts after the signals
    // are connected.
    showTexts();
    diagnose(library.games(), QPointer<OverlayDiagnosticsState>(m_state), pool);
}

OverlayDiagnosticsSheet::~OverlayDiagnosticsSheet()
{
    m_state->close();
    // The rows leave the tree at once and are deleted later, children before their parents.
    auto items = std::make_shared<QList<QTreeWidgetItem*>>();
    const QList<QTreeWidgetItem*> sections = m_tree->invisibleRootItem()->takeChildren();
    for (QTreeWidgetItem* section : sections) {
        // Item rows are detached from their groups and listed first. Deleting an item deletes its
        // children too, so a group that kept its rows would delete them all in one turn.
        for (int i = 0; i < section->childCount(); ++i)
            items->append(section->child(i)->takeChildren());
    }
    // The sections come last and take their groups with them, which by then have no children.
    items->append(sections);
    // Without an application object there is no event loop to run later chunks, so everything is
    // deleted now.
    if (QCoreApplication::instance())
        deleteInChunks(std::move(items));
    else
        qDeleteAll(*items);
}

void OverlayDiagnosticsSheet::showTexts()
{
    const LocalizationManager& l = m_localization;
    m_frame.setTexts(l.localized(QStringLiteral("diagnose_overlays")), l.localized(QStringLiteral("close")));
    m_running->setText(l.localized(QStringLiteral("overlay_diagnostics_running")));
    // Section titles and suggestions are translated when the tree is built, so a language change
    // rebuilds it, and expanded groups come back collapsed.
    showResult();
}

void OverlayDiagnosticsSheet::showResult()
{
    const auto& result = m_state->result();
    if (!result) {
        m_pages->setCurrentIndex(0);
        return;
    }
    const LocalizationManager& l = m_localization;
    // Raising the generation before the tree is cleared turns pending chunks of the old tree into
    // no-ops. They return without lowering m_filling, hence the reset to 0.
    ++m_generation;
    m_filling = 0;
    m_tree->clear();
    QFont sectionFont = m_tree->font();
    sectionFont.setBold(true);
    const QColor secondary = m_tree->palette().color(QPalette::Disabled, QPalette::Text);
    // The lambda is generic because the three group lists hold different item types.
    const auto addSection = [&](Section section, const QString& title, const QString& emptyKey,
                                const auto& groups) {
        auto* top = new QTreeWidgetItem(m_tree, {title});
        top->setFont(0, sectionFont);
        top->setFlags(Qt::ItemIsEnabled);
        if (groups.isEmpty()) {
            // This placeholder gets no sectionRole, by which fillGroup tells it from a group.
            auto* empty = new QTreeWidgetItem(top, {l.localized(emptyKey)});
            empty->setForeground(0, secondary);
            empty->setFlags(Qt::ItemIsEnabled);
        }
        for (qsizetype i = 0; i < groups.size(); ++i) {
            auto* group = new QTreeWidgetItem(
                top, {OverlayDiagnosticsState::groupLabel(groups[i].system, groups[i].items.size())});
            group->setData(0, sectionRole, int(section));
            group->setData(0, indexRole, int(i));
            group->setFlags(Qt::ItemIsEnabled);
            // A group has no children until it is expanded; without this policy it would show no
            // arrow to expand it with.
            group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        // Expanding a section also emits itemExpanded, but fillGroup ignores rows without a
        // parent.
        top->setExpanded(true);
    };
    addSection(
        Section::missing,
        l.localized(QStringLiteral("overlay_diagnostics_missing_header_format"), {m_state->missingCount()}),
        QStringLiteral("overlay_diagnostics_missing_empty"), result->missing);
    addSection(Section::unmatched, l.localized(QStringLiteral("overlay_diagnostics_unmatched_header")),
               QStringLiteral("overlay_diagnostics_empty"), result->unmatched);
    addSection(Section::stray, l.localized(QStringLiteral("overlay_diagnostics_stray_header")),
               QStringLiteral("overlay_diagnostics_stray_empty"), result->stray);
    m_pages->setCurrentIndex(1);
}

void OverlayDiagnosticsSheet::fillGroup(QTreeWidgetItem* group)
{
    if (!m_state->result() || !group->parent() || group->data(0, filledRole).toBool() ||
        !group->data(0, sectionRole).isValid())
        return;
    // Set before the first chunk, so that collapsing and expanding the group while it fills does
    // not start a second filling.
    group->setData(0, filledRole, true);
    ++m_filling;
    fillFrom(group, 0, m_generation);
}

void OverlayDiagnosticsSheet::fillFrom(QTreeWidgetItem* group, qsizetype from, int generation)
{
    // A rebuilt tree has dropped the group.
    if (generation != m_generation)
        return;
    const auto& result = *m_state->result();
    const int index = group->data(0, indexRole).toInt();
    const Section section = Section(group->data(0, sectionRole).toInt());
    // The three lists differ in type, so the section picks which one the stored index refers to.
    const qsizetype total = section == Section::missing     ? result.missing.at(index).items.size()
                            : section == Section::unmatched ? result.unmatched.at(index).items.size()
                                                            : result.stray.at(index).items.size();
    // The last chunk may be shorter: it ends at the total.
    const qsizetype end = std::min(total, from + fillChunk);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont caption = TextStyle::font(TextStyle::Style::caption, m_tree->font());
    const QColor secondary = m_tree->palette().color(QPalette::Disabled, QPalette::Text);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(end - from);
    for (qsizetype i = from; i < end; ++i) {
        // Created without a parent, so the tree hears of the whole chunk in one insertion by
        // addChildren rather than row by row.
        auto* row = new QTreeWidgetItem;
        row->setFont(0, mono);
        row->setFlags(Qt::ItemIsEnabled);
        switch (section) {
        case Section::missing:
            row->setText(0, result.missing.at(index).items.at(i).title);
            break;
        case Section::unmatched: {
            const OverlayDiagnostics::UnmatchedOverlay& entry = result.unmatched.at(index).items.at(i);
            row->setText(0, entry.fileName);
            // The second column stays empty for a file without a suggestion.
            if (entry.suggestion) {
                row->setText(1,
                             m_localization.localized(QStringLiteral("overlay_diagnostics_suggestion_format"),
                                                      {*entry.suggestion}));
                row->setFont(1, caption);
                row->setForeground(1, secondary);
            }
            break;
        }
        case Section::stray:
            row->setText(0, result.stray.at(index).items.at(i).fileName);
            break;
        }
        rows.append(row);
    }
    group->addChildren(rows);
    // With the sheet as context, a pending chunk is dropped when the sheet is destroyed. The
    // generation is passed on unchanged, so a rebuild in between is noticed.
    if (end < total)
        QTimer::singleShot(0, this, [this, group, end, generation] { fillFrom(group, end, generation); });
    else
        --m_filling;
}
