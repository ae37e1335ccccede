/*
 * Builds the widgets of one help page from its data and replaces them as a whole. The constructor
 * makes the parts that last, the scroll area and the close button, then calls rebuild, which asks
 * the page for its content in the current language and lays out a fresh body. A language change
 * runs rebuild again, so no pointer into the body may be kept between runs. The helpers at the top
 * return widgets without a parent; the layout or scroll area that takes them in gives them one.
 */
#include "ui/help/HelpPageDialog.h"

#include "core/LocalizationManager.h"
#include "ui/ClearScrollBar.h"
#include "ui/Icons.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QLabel* text(const QString& content, const QString& name)
{
    auto* label = new QLabel(content);
    label->setObjectName(name);
    // Without this QLabel guesses the format, and content that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* heading(const QString& content)
{
    QLabel* label = text(content, QStringLiteral("helpHeading"));
    QFont font = label->font();
    font.setBold(true);
    // Relative to the label's own font, so a 10 point default gives an 11 point heading.
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
    return label;
}

// The light grey rounded panel behind the example tree and the folder list.
QWidget* panel()
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("helpPanel"));
    frame->setAttribute(Qt::WA_StyledBackground);
    // The rule names the panel's object name, so the labels placed inside don't inherit the
    // background and the rounded corners.
    frame->setStyleSheet(
        QStringLiteral("#helpPanel { background: rgba(128, 128, 128, 20); border-radius: 8px; }"));
    return frame;
}

QWidget* bulletRow(const QString& content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top alignment keeps the bullet beside the first line when the text wraps; the text's stretch
    // of 1 gives it the rest of the width.
    layout->addWidget(new QLabel(QStringLiteral("•")), 0, Qt::AlignTop);
    layout->addWidget(text(content, QStringLiteral("helpBullet")), 1);
    return row;
}

} // namespace

HelpPageDialog::HelpPageDialog(HelpPage page, LocalizationManager& localization, HelpValues values,
                               QWidget* parent)
    : QDialog(parent), m_page(std::move(page)), m_localization(localization), m_values(std::move(values))
{
    setMinimumSize(m_page.minimumSize());
    resize(m_page.minimumSize());
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    // A bar that is always present leaves the same width for the wrapped text, however long the
    // page is.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::NoFrame);
    ClearScrollBar::apply(*m_scroll->verticalScrollBar());
    auto* buttons = new QDialogButtonBox;
    // The button starts without a label because rebuild sets it in the current language. Its
    // reject role makes a click emit rejected, which closes the dialog through reject.
    m_close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("helpClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(buttons);

    // The scroll area and the close button must exist by this point, since rebuild uses both.
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &HelpPageDialog::rebuild);
    rebuild();
}

void HelpPageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opening shows the page from its top, whatever took the focus; un-minimising changes nothing.
    if (!event->spontaneous())
        m_scroll->verticalScrollBar()->setValue(0);
}

void HelpPageDialog::rebuild()
{
    // The page is kept as the source for every language, so its content is derived anew each time.
    // The values were handed over at construction and stay the same across language changes.
    const HelpPage::Content content =
        m_page.content(m_localization.currentLanguage(), m_localization, m_values);
    setWindowTitle(content.title);
    m_close->setText(m_localization.localized(QStringLiteral("close")));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(14);
    // The intro has a layout of its own so that its bottom margin adds to the column's spacing: 8
    // + 14 leaves 22 pixels before the first heading, against 14 between paragraphs.
    auto* intro = new QVBoxLayout;
    intro->setContentsMargins(0, 0, 0, 8);
    intro->setSpacing(14);
    for (const QString& paragraph : content.intro)
        intro->addWidget(text(paragraph, QStringLiteral("helpIntro")));
    column->addLayout(intro);

    for (const HelpPage::Block& block : content.blocks) {
        // Bullets take precedence: a block that has them shows its heading and bullets, and the
        // continue skips any tree or folders it also holds. A block without bullets can show both
        // of those, the tree first.
        if (!block.bullets.isEmpty()) {
            auto* section = new QVBoxLayout;
            // Tighter than the column's 14, so the bullets read as belonging to their heading.
            section->setSpacing(6);
            section->addWidget(heading(block.heading));
            for (const QString& bullet : block.bullets)
                section->addWidget(bulletRow(bullet));
            column->addLayout(section);
            continue;
        }
        column->addWidget(heading(block.heading));
        if (!block.tree.isEmpty()) {
            QWidget* frame = panel();
            auto* frameLayout = new QVBoxLayout(frame);
            frameLayout->setContentsMargins(8, 8, 8, 8);
            QLabel* tree = text(block.tree, QStringLiteral("helpTree"));
            // Undoes the wrapping that the helper turned on: a wrapped line would break the
            // drawing of the tree, which also needs a fixed-width font for its columns to line up.
            tree->setWordWrap(false);
            tree->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            frameLayout->addWidget(tree);
            column->addWidget(frame);
        }
        if (!block.folders.isEmpty()) {
            QWidget* frame = panel();
            auto* list = new QVBoxLayout(frame);
            list->setContentsMargins(8, 8, 8, 8);
            list->setSpacing(8);
            // The colour is baked into the pixmaps below, so the icons keep it until the next
            // rebuild.
            const QColor accent = palette().color(QPalette::Highlight);
            for (const HelpPage::FolderRow& row : block.folders) {
                auto* line = new QHBoxLayout;
                line->setSpacing(10);
                auto* icon = new QLabel;
                icon->setFixedWidth(18);
                icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                // The size is in logical pixels; with a device pixel ratio of 2 the icon is asked
                // for at 32 by 32 real pixels and stays sharp.
                icon->setPixmap(Icons::symbol(row.icon, accent).pixmap(QSize(16, 16), devicePixelRatioF()));
                line->addWidget(icon, 0, Qt::AlignTop);
                line->addWidget(
                    text(row.name + QStringLiteral(" — ") + row.description, QStringLiteral("helpFolder")),
                    1);
                list->addLayout(line);
            }
            column->addWidget(frame);
        }
    }
    // Takes up the spare height, so a short page stays together at the top instead of spreading
    // out.
    column->addStretch(1);
    // The old page goes with the widget the scroll area held; the new one shows from its top.
    m_scroll->setWidget(body);
    m_scroll->verticalScrollBar()->setValue(0);
}
