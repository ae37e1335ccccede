/*
 * Shows the state of a PadGuideState and passes the user's choices to it. Clicks on the list and
 * the segment buttons only write ids to the state; its changed signal then runs refresh, which
 * redraws the detail side from what the state resolves to. A language change goes through retitle,
 * which sets the fixed texts and ends in refresh because the caption is translated too. The
 * widgets are built first, then connected, then filled.
 */
#include "ui/help/PadGuideWindow.h"

#include "core/LocalizationManager.h"
#include "ui/CloseKeys.h"
#include "ui/Icons.h"
#include "ui/RetiredWidgets.h"
#include "ui/help/PadGuidePicture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Where a list item carries its controller's id, so that selection never depends on the visible
// name.
constexpr int controllerIdRole = Qt::UserRole;

QLabel* secondaryLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // A palette role rather than a fixed colour, so the dimmed text follows the theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

PadGuideWindow::PadGuideWindow(LocalizationManager& localization, QWidget* parent)
    : QWidget(parent, Qt::Window), m_localization(localization)
{
    setMinimumSize(820, 560);

    // These two calls set the widget pointers that the connections below use, so they have to come
    // first.
    QWidget* sidebar = makeSidebar();
    QWidget* detail = makeDetail();
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(sidebar);
    splitter->addWidget(detail);
    // Extra width goes to the detail side; the sidebar stays within the 160 to 240 set in
    // makeSidebar.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({190, 810});
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    CloseKeys::install(this);

    // An empty selection is passed on as no controller, which brings up the empty page.
    connect(m_controllers, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = m_controllers->selectedItems();
        m_state.setSelectedController(
            selected.isEmpty() ? std::nullopt
                               : std::optional(selected.first()->data(controllerIdRole).toString()));
    });
    // idClicked comes from clicks and not from setChecked, so the checking done in refresh doesn't
    // lead back here. The index is the guide's position, given to the button in rebuildSegments.
    connect(m_segmentGroup, &QButtonGroup::idClicked, this, [this](int index) {
        const std::optional<PadGuideController> controller = m_state.controller();
        if (controller && index >= 0 && index < controller->guides.size())
            m_state.setSelectedGuide(controller->guides.at(index).id);
    });
    connect(&m_state, &PadGuideState::changed, this, &PadGuideWindow::refresh);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &PadGuideWindow::retitle);
    // Also does the first fill: until this call the labels are empty and there are no segment
    // buttons.
    retitle();
}

QWidget* PadGuideWindow::makeSidebar()
{
    auto* sidebar = new QWidget;
    sidebar->setMinimumWidth(160);
    sidebar->setMaximumWidth(240);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    m_sidebarTitle = new QLabel;
    m_sidebarTitle->setObjectName(QStringLiteral("padGuideTitle"));
    m_sidebarTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = m_sidebarTitle->font();
    titleFont.setBold(true);
    m_sidebarTitle->setFont(titleFont);
    m_controllers = new QListWidget;
    m_controllers->setObjectName(QStringLiteral("padGuideControllers"));
    m_controllers->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const PadGuideController& controller : m_state.catalog()) {
        // Passing the list as parent appends the item and hands it over, so rows follow the
        // catalog's order.
        auto* item = new QListWidgetItem(Icons::symbol(controller.symbol), controller.name, m_controllers);
        item->setData(controllerIdRole, controller.id);
    }
    sidebarLayout->addWidget(m_sidebarTitle);
    sidebarLayout->addWidget(m_controllers);
    return sidebar;
}

QWidget* PadGuideWindow::makeDetail()
{
    m_detail = new QStackedWidget;
    QWidget* guidePage = makeGuidePage();
    m_empty = secondaryLabel(nullptr);
    m_empty->setObjectName(QStringLiteral("padGuideEmpty"));
    // The guide page must be added first, since refresh brings it up by index 0.
    m_detail->addWidget(guidePage);
    m_detail->addWidget(m_empty);
    return m_detail;
}

QWidget* PadGuideWindow::makeGuidePage()
{
    auto* guidePage = new QWidget;
    auto* guideLayout = new QVBoxLayout(guidePage);
    guideLayout->setSpacing(12);
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("padGuideName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    m_name->setFont(nameFont);
    m_segments = new QWidget;
    m_segments->setObjectName(QStringLiteral("padGuideSegments"));
    auto* segmentsLayout = new QHBoxLayout(m_segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    // The group only tracks the buttons, their ids and the single checked one; their parent is
    // m_segments. Removing a button therefore has to deal with both.
    m_segmentGroup = new QButtonGroup(this);
    m_segmentGroup->setExclusive(true);
    m_caption = secondaryLabel(guidePage);
    m_caption->setObjectName(QStringLiteral("padGuideCaption"));
    m_picture = new PadGuidePicture;
    m_picture->setObjectName(QStringLiteral("padGuidePicture"));
    guideLayout->addWidget(m_name);
    guideLayout->addWidget(m_segments, 0, Qt::AlignHCenter);
    guideLayout->addWidget(m_caption);
    // The only row with a stretch, so the picture gets the height that the texts leave over.
    guideLayout->addWidget(m_picture, 1);
    return guidePage;
}

void PadGuideWindow::retitle()
{
    m_sidebarTitle->setText(m_localization.localized(QStringLiteral("pad_guide_title")));
    m_empty->setText(m_localization.localized(QStringLiteral("pad_guide_empty")));
    refresh();
}

void PadGuideWindow::refresh()
{
    for (int row = 0; row < m_controllers->count(); ++row) {
        QListWidgetItem* item = m_controllers->item(row);
        const bool selected = m_state.selectedController() == item->data(controllerIdRole).toString();
        if (item->isSelected() != selected)
            item->setSelected(selected);
    }
    const std::optional<PadGuideController> controller = m_state.controller();
    const std::optional<PadGuide> guide = m_state.guide();
    // A controller without guides ends here as well, because the state then has no guide to offer.
    if (!controller || !guide) {
        m_detail->setCurrentWidget(m_empty);
        // Forgets whose buttons were built, so the next controller shown gets new ones even if it
        // is the same as before.
        m_segmentsFor.clear();
        return;
    }
    m_detail->setCurrentIndex(0);
    m_name->setText(controller->name);
    // The buttons are replaced only for another controller. A click on a segment also arrives
    // here, and keeping the buttons then means the clicked one isn't removed in the middle of its
    // own click.
    if (m_segmentsFor != controller->id)
        rebuildSegments(*controller);
    for (QAbstractButton* button : m_segmentGroup->buttons()) {
        const int index = m_segmentGroup->id(button);
        // The index is in range because the buttons now belong to this controller. The guide may
        // be the fallback, so the first segment is checked even when the user has picked none.
        button->setChecked(controller->guides.at(index).id == guide->id);
    }
    m_caption->setText(m_localization.localized(QStringLiteral("pad_guide_core_format"), {guide->core}));
    m_picture->setImageName(guide->imageName);
    // Gives assistive tools a text for the picture, such as "8BitDo M30 – Sega Saturn".
    m_picture->setAccessibleName(controller->name + QStringLiteral(" – ") + guide->systems);
}

void PadGuideWindow::rebuildSegments(const PadGuideController& controller)
{
    for (QAbstractButton* button : m_segmentGroup->buttons()) {
        // Takes the old buttons out of the group at once, as refresh walks the group right after
        // this. Going from the M30 with ids 0 and 1 to the SF30 Pro with one guide, a leftover id
        // 1 would be out of range.
        m_segmentGroup->removeButton(button);
        RetiredWidgets::retire(button);
    }
    for (int index = 0; index < controller.guides.size(); ++index) {
        auto* button = new QPushButton(controller.guides.at(index).systems, m_segments);
        button->setObjectName(QStringLiteral("padGuideSegment:") + controller.guides.at(index).id);
        button->setCheckable(true);
        // The id is the guide's position: on the M30, 0 is the Mega Drive guide and 1 the Saturn
        // one. Both refresh and the click handler rely on this.
        m_segmentGroup->addButton(button, index);
        m_segments->layout()->addWidget(button);
    }
    m_segmentsFor = controller.id;
}
