/*
 * Keeps a note in a plain-text document whose long lines are cut into several blocks, and reads it
 * back with the cuts removed. Text that is set or pasted goes through insertText, which marks each
 * block that only continues a line. The note and copied selections are read by textBetween, which
 * uses those marks to decide where a newline belongs. The mark lives in the block format, so code
 * that makes a block has to set or clear it.
 */
#include "ui/detail/NoteEditor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Marks a block that continues the line of the block before it.
constexpr int softBreakProperty = QTextFormat::UserProperty + 1;

QTextBlockFormat blockFormat(const QTextCursor& cursor, bool soft)
{
    // The format comes from the block the cursor is in, which may itself continue a line, so a
    // real line break has to clear the mark and cannot just leave it unset.
    QTextBlockFormat format = cursor.blockFormat();
    if (soft)
        format.setProperty(softBreakProperty, true);
    else
        format.clearProperty(softBreakProperty);
    return format;
}

// The characters that end a block when a QTextCursor inserts text ("\r\n" ends one).
bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
           c == QChar(0xfdd1);
}

} // namespace

// A length of at least 2 keeps pieceEnd above zero. With 1, a high surrogate would give a piece of
// length 0 and the loop in insertText would never advance.
NoteEditor::NoteEditor(qsizetype blockLength, QWidget* parent)
    : QPlainTextEdit(parent), m_blockLength(std::max<qsizetype>(blockLength, 2))
{
}

void NoteEditor::setNote(const QString& text)
{
    QTextDocument* document = this->document();
    // Turning undo off drops the history and keeps this insertion out of it, so an undo cannot
    // bring back the note shown before.
    document->setUndoRedoEnabled(false);
    setPlainText(QString());
    QTextCursor cursor(document);
    insertText(cursor, text);
    document->setUndoRedoEnabled(true);
}

QString NoteEditor::note() const
{
    // The character count includes the end mark of the last block, so an empty document counts 1
    // and gives the range 0 to 0.
    return textBetween(0, document()->characterCount() - 1);
}

bool NoteEditor::startsAfterSoftBreak(const QTextBlock& block)
{
    return block.blockFormat().boolProperty(softBreakProperty);
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    // Qt's new block copies the current block's format, which may carry the soft-break mark; and
    // Shift+Return would insert a line separator, which no other line of the note uses.
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (newLine && !isReadOnly() && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock(blockFormat(cursor, false));
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* NoteEditor::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void NoteEditor::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    insertText(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NoteEditor::insertText(QTextCursor& cursor, QStringView text) const
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype start = 0;
    while (true) {
        const auto end = std::find_if(text.begin() + start, text.end(), isLineEnd) - text.begin();
        QStringView line = text.sliced(start, end - start);
        // An empty line skips this loop and gets only the block inserted for its line end. A text
        // ending in "\n" therefore leaves an empty last block, which note() gives back as the
        // final "\n".
        for (bool first = true; !line.isEmpty(); first = false) {
            if (!first)
                cursor.insertBlock(blockFormat(cursor, true));
            const qsizetype length = pieceEnd(line);
            cursor.insertText(line.first(length).toString());
            line = line.sliced(length);
        }
        if (end == text.size())
            break;
        cursor.insertBlock(blockFormat(cursor, false));
        const bool crlf = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
        start = end + (crlf ? 2 : 1);
    }
    cursor.endEditBlock();
}

qsizetype NoteEditor::pieceEnd(QStringView line) const
{
    if (line.size() <= m_blockLength)
        return line.size();
    // The blank stays with the piece it ends. With a block length of 8, "abcde fghij" is searched
    // from 8 down to 5 and cut at 6, into "abcde " and "fghij".
    for (qsizetype end = m_blockLength; end > m_blockLength / 2; --end)
        if (line[end - 1].isSpace())
            return end;
    return line[m_blockLength - 1].isHighSurrogate() ? m_blockLength - 1 : m_blockLength;
}

QString NoteEditor::textBetween(int from, int to) const
{
    QString text;
    text.reserve(to - from);
    // A block starting exactly at `to` still counts: it adds no text, but it adds the newline when
    // a selection ends at the start of a line.
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        // The break before this block lies inside the range.
        if (block.position() > from && !startsAfterSoftBreak(block))
            text += u'\n';
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        text += QStringView(block.text()).sliced(start - block.position(), end - start);
    }
    return text;
}
