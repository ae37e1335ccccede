/*
 * The tests pin down how NoteEditor holds a note: long lines are cut into blocks of limited length
 * joined by soft breaks, while note() and the clipboard give the text without those cuts.
 * blocksOf() makes the hidden block structure visible as a string and longestBlock() checks the
 * limit. One test loads notes and compares structure and text; the other edits around the soft
 * breaks and then goes through undo and redo. Most checks use a block length of four, so that
 * short strings already need cutting.
 */
#include "ui/detail/NoteEditor.h"

#include "support/QStringPrinter.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>

#include <functional>

namespace {

// "|" starts a line, "~" a block that continues the line before it (a soft break).
QString blocksOf(const NoteEditor& editor)
{
    QString shown;
    // The first block has no separator, since nothing comes before it. With a block length of
    // four, "abcdefghij\nk" reads as "abcd~efgh~ij|k": two cuts made by the editor and one real
    // line end.
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
        shown += (block.blockNumber() == 0                  ? QString()
                  : NoteEditor::startsAfterSoftBreak(block) ? QStringLiteral("~")
                                                            : QStringLiteral("|")) +
                 block.text();
    return shown;
}

int longestBlock(const NoteEditor& editor)
{
    int longest = 0;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

} // namespace

TEST(NoteEditor, LongLinesAreHeldInBoundedBlocksAndTheNoteStaysWhole)
{
    const QString surrogate = QStringLiteral("\U0001F600");
    // In "ab cdefg hi" the first four characters are "ab c", so the cut goes back to just after
    // the blank; "cdef" has no blank and is cut at four, and "g hi" fits whole. The emoji takes
    // two UTF-16 units: after "abc" only one is left, so the block ends at three and the pair
    // opens the next one together with "de".
    const struct {
        const char* name;
        QString note;
        QString blocks;
        QString read; // what note() gives back; the note itself when empty
    } cases[] = {
        {"short lines", QStringLiteral("ab\ncd\n"), QStringLiteral("ab|cd|"), {}},
        {"a line of the block length", QStringLiteral("abcd"), QStringLiteral("abcd"), {}},
        {"a long word", QStringLiteral("abcdefghij\nk"), QStringLiteral("abcd~efgh~ij|k"), {}},
        {"after a blank when there is one",
         QStringLiteral("ab cdefg hi"),
         QStringLiteral("ab ~cdef~g hi"),
         {}},
        {"never inside a surrogate pair",
         QStringLiteral("abc") + surrogate + QStringLiteral("de"),
         QStringLiteral("abc~") + surrogate + QStringLiteral("de"),
         {}},
        {"blank lines", QStringLiteral("\n\nabcdef\n\n"), QStringLiteral("||abcd~ef||"), {}},
        {"non-breaking spaces and line separators kept",
         QStringLiteral("a\u00a0b\u2028c"),
         QStringLiteral("a\u00a0b\u2028~c"),
         {}},
        {"carriage returns end lines", QStringLiteral("ab\r\ncd\ref"), QStringLiteral("ab|cd|ef"),
         QStringLiteral("ab\ncd\nef")},
        {"empty", QString(), QString(), {}},
    };
    // One editor serves the whole table, so a note must also replace every trace of the one before
    // it.
    NoteEditor editor(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setNote(c.note);
        EXPECT_EQ(blocksOf(editor), c.blocks);
        // The default is a null string, which stands for "same as the input". Only the carriage
        // return case differs, as its line ends come back as plain newlines.
        EXPECT_EQ(editor.note(), c.read.isNull() ? c.note : c.read);
        // Loading must not be an undo step, or the user could undo back into the note shown
        // before.
        EXPECT_FALSE(editor.document()->isUndoAvailable());
    }

    // A one-line note of a megabyte: no block longer than the editor's block length; the soft
    // breaks do not show (the line wraps at the editor's width throughout).
    NoteEditor standard;
    // 1,048,576 characters without a blank, so no cut can fall back on a word boundary.
    const QString huge(1 << 20, QLatin1Char('x'));
    standard.setNote(huge);
    EXPECT_LE(longestBlock(standard), NoteEditor::defaultBlockLength);
    EXPECT_EQ(standard.note(), huge);
    standard.resize(320, 90);
    standard.show();
    QTest::keyClicks(&standard, QStringLiteral(" end"));
    QCoreApplication::processEvents();
    saveScreenshot(standard, QStringLiteral("note-editor-long-line"));
}

TEST(NoteEditor, EditsAcrossSoftBreaksKeepTheTextTheUserSees)
{
    // Loaded as "aaaa|bbbb~cccc|dd": the note "aaaa\nbbbbcccc\ndd".
    const auto at = [](NoteEditor& editor, int block, int offset, int selected = 0) {
        // Soft breaks are real block boundaries in the document, so a cursor step over one counts
        // as a character. Selecting 5 from offset 2 of "bbbb" takes "bb", the break and "cc",
        // which is why typing x leaves "bbxcc".
        QTextCursor cursor(editor.document()->findBlockByNumber(block));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, offset);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, selected);
        editor.setTextCursor(cursor);
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [k, modifiers](NoteEditor& editor) { QTest::keyClick(&editor, k, modifiers); };
    };
    const auto paste = [](const QString& text) {
        // The text is captured by value because the closure runs later, from the table, when the
        // argument is gone.
        return [text](NoteEditor& editor) {
            QApplication::clipboard()->setText(text);
            editor.paste();
        };
    };
    // Block 2 starts at the soft break. Return there turns the break into a real line end without
    // adding an empty line, and backspace there removes no character, so the note stays as it was.
    // Selecting 17 from the start covers the 14 letters and the three block boundaries.
    const struct {
        const char* name;
        int block, offset, selected;
        std::function<void(NoteEditor&)> edit;
        QString note;
    } cases[] = {
        {"new line inside a continued block", 2, 2, 0, key(Qt::Key_Return), "aaaa\nbbbbcc\ncc\ndd"},
        {"new line where the soft break is", 2, 0, 0, key(Qt::Key_Return), "aaaa\nbbbb\ncccc\ndd"},
        {"shift and return make a line too", 2, 2, 0, key(Qt::Key_Return, Qt::ShiftModifier),
         "aaaa\nbbbbcc\ncc\ndd"},
        {"new line before a continued block", 1, 2, 0, key(Qt::Key_Enter), "aaaa\nbb\nbbcccc\ndd"},
        {"typing where the soft break is", 2, 0, 0, key(Qt::Key_Z), "aaaa\nbbbbzcccc\ndd"},
        {"backspace over the soft break", 2, 0, 0, key(Qt::Key_Backspace), "aaaa\nbbbbcccc\ndd"},
        {"backspace over the line's start", 1, 0, 0, key(Qt::Key_Backspace), "aaaabbbbcccc\ndd"},
        {"replacing across the soft break", 1, 2, 5, key(Qt::Key_X), "aaaa\nbbxcc\ndd"},
        {"replacing everything", 0, 0, 17, key(Qt::Key_Q), "q"},
        {"pasting lines into a continued block", 2, 2, 0, paste(QStringLiteral("X\nY")),
         "aaaa\nbbbbccX\nYcc\ndd"},
        {"pasting a long line", 0, 2, 0, paste(QStringLiteral("0123456789")), "aa0123456789aa\nbbbbcccc\ndd"},
    };
    NoteEditor editor(4);
    editor.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setNote(QStringLiteral("aaaa\nbbbbcccc\ndd"));
        // Block numbers and offsets in the table hold only for this layout, so a different split
        // stops the test here.
        ASSERT_EQ(blocksOf(editor), "aaaa|bbbb~cccc|dd");
        at(editor, c.block, c.offset, c.selected);
        c.edit(editor);
        EXPECT_EQ(editor.note(), c.note);
        // Edited blocks may grow past the block length, but not past twice that. The pasted line
        // of 14 characters therefore cannot stay in one block.
        EXPECT_LE(longestBlock(editor), 8);
        // Undo and redo bring back both texts, soft breaks included.
        editor.undo();
        // A single undo has to be enough, so an edit and any new cutting it causes must form one
        // step.
        EXPECT_EQ(blocksOf(editor), "aaaa|bbbb~cccc|dd");
        editor.redo();
        EXPECT_EQ(editor.note(), c.note);
    }

    // A copy leaves the soft breaks out and keeps the line ends.
    editor.setNote(QStringLiteral("aaaa\nbbbbcccc\ndd"));
    // Ten cursor steps: "aa", the line end, "bbbb", the soft break and "cc". The copied text has
    // only nine characters because the soft break is dropped.
    at(editor, 0, 2, 10);
    editor.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "aa\nbbbbcc");
}
