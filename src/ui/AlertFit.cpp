/*
 * Adjusts a finished message box through the parts Qt built: it finds the two text labels by their
 * object names, adds break points to their plain texts, takes the icons off the buttons and widens
 * the layout with an invisible spacer. It can run again on the same box, because a word that
 * already holds a break and a spacer of the same width are left alone.
 */
#include "ui/AlertFit.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTextDocument>

namespace AlertFit {

namespace {

constexpr QChar zeroWidthSpace(0x200B);
// Shorter words fit a line as they are.
constexpr qsizetype longWord = 24;

// Rich text is kept out because its tags and link targets hold slashes too, and a character put in
// there would change them.
bool isPlain(const QLabel& label)
{
    return label.textFormat() == Qt::PlainText ||
           (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
}

bool holdsSpacer(const QGridLayout& grid, int width)
{
    for (int i = 0; i < grid.count(); ++i)
        if (QSpacerItem* spacer = grid.itemAt(i)->spacerItem(); spacer && spacer->sizeHint().width() == width)
            return true;
    return false;
}

} // namespace

QString breakablePaths(const QString& text)
{
    QString result;
    result.reserve(text.size() + text.count(u'/'));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QStringView word = QStringView(text).mid(start, end - start);
        // A word of 24 characters stays whole, one of 25 is broken.
        // "/home/user/games/library.json" has 29 characters and 4 slashes, so it comes out with
        // 33.
        const bool isLong = word.size() > longWord && !word.contains(zeroWidthSpace);
        for (qsizetype i = 0; i < word.size(); ++i) {
            result += word[i];
            // A slash that ends the word gets no break, as nothing follows it.
            if (isLong && word[i] == u'/' && i + 1 < word.size())
                result += zeroWidthSpace;
        }
        while (end < text.size() && text[end].isSpace())
            result += text[end++];
        start = end;
    }
    return result;
}

void fit(QMessageBox& box)
{
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        if (auto* label = box.findChild<QLabel*>(QLatin1String(name)); label && isPlain(*label))
            label->setText(breakablePaths(label->text()));
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    // A spacer across the grid holds the width; the box sizes itself around its layout.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // The margins lie outside the spacer, so they come off: with 11 on each side it is 398 wide.
    const int width = minimumWidth - grid->contentsMargins().left() - grid->contentsMargins().right();
    if (!holdsSpacer(*grid, width))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
}

} // namespace AlertFit
