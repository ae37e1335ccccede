#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

class QTextBlock;
class QTextCursor;

// The note's editor. Qt lays out a whole block at every change, and wraps a long unbroken word in
// quadratic time, so a line longer than the block length is held as several blocks joined by soft
// breaks: entering and typing lay out one bounded block whatever the note holds. Soft breaks are
// no part of the note: note() and copies leave them out, and typed or pasted lines never make one.
class NoteEditor : public QPlainTextEdit {
  public:
    static constexpr qsizetype defaultBlockLength = 4096;

    explicit NoteEditor(qsizetype blockLength = defaultBlockLength, QWidget* parent = nullptr);

    // Shows the text with an empty undo history.
    void setNote(const QString& text);
    // The text as the user sees it: lines end in "\n", soft breaks left out.
    QString note() const;
    // Whether the block continues the line of the block before it.
    static bool startsAfterSoftBreak(const QTextBlock& block);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    // Inserts the text at the cursor as one undo step, its long lines split by soft breaks.
    void insertText(QTextCursor& cursor, QStringView text) const;
    // Where the next piece of a long line ends: after a blank in the piece's second half when
    // there is one (the break falls where wrapping would), never inside a surrogate pair.
    qsizetype pieceEnd(QStringView line) const;
    QString textBetween(int from, int to) const;

    qsizetype m_blockLength;
};
