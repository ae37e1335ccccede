/*
 * Feeds bytes to an accumulator in pieces and checks two separate things: that the marker "[ERROR]
 * [Content]" is reported once, and that text() holds only a limited, valid tail of the output. The
 * marker may come through append() or from a log file named in the check, and both share one
 * answer per object. Once a check has returned true, later checks on that object return false.
 */
#include "launching/StderrAccumulator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(StderrAccumulator, MarkerFoundOnceWhereverTheReadsSplitIt)
{
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QList<bool> answers; // the check after each read
    };
    // After the first true the answer is spent, so repeated markers give true, false, false. In
    // the last case the reads join to "[Content-ish]", which lacks the closing bracket right after
    // the word and so never matches.
    const QList<Case> cases = {
        {"in one read", {"[INFO] x\n[ERROR] [Content] failed\n"}, {true}},
        {"split across two reads", {"[INFO] x\n[ERROR] [Con", "tent] failed\n"}, {false, true}},
        {"split after its first byte", {"[", "ERROR] [Content]"}, {false, true}},
        {"one byte per read", {"[ERROR", "]", " ", "[Content", "]"}, {false, false, false, false, true}},
        {"several times",
         {"[ERROR] [Content] a\n", "[ERROR] [Content] b\n", "[ERROR] [Content] c"},
         {true, false, false}},
        {"never whole", {"[ERROR] [Core] x\n", "[ERROR] [Conten", "t-ish]\n"}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StderrAccumulator accumulator;
        QList<bool> answers;
        for (const QByteArray& read : c.reads) {
            accumulator.append(read);
            answers.append(accumulator.checkContentLoadFailureOnce());
        }
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(StderrAccumulator, KeepsOnlyTheNewestBytesAndStillFindsTheMarker)
{
    StderrAccumulator accumulator(64);
    accumulator.append(QByteArray(100, 'a'));
    EXPECT_FALSE(accumulator.checkContentLoadFailureOnce());
    // Old bytes are dropped between the reads; the marker split across them is still found.
    accumulator.append(QByteArray(QByteArray(40, 'b') + "[ERROR] [Con"));
    // The last two reads hold 40 + 12 + 5 = 57 bytes, so the whole marker fits in the 64 that are
    // kept. No check runs between them, so the one below must find the joined marker.
    accumulator.append("tent]");
    EXPECT_TRUE(accumulator.checkContentLoadFailureOnce());
    EXPECT_LE(accumulator.text().size(), 64);
    EXPECT_TRUE(accumulator.text().endsWith(QStringLiteral("[ERROR] [Content]")));
}

TEST(StderrAccumulator, MarkerInARunLargerThanTheBufferIsNotLost)
{
    StderrAccumulator accumulator(64);
    // The 1000 bytes after the marker push it out of the 64 kept, so it has to be noticed while
    // appending, before old bytes are dropped. Searching text() later would miss it.
    accumulator.append(QByteArray(QByteArray("[ERROR] [Content] failed\n") + QByteArray(1000, 'z')));
    EXPECT_FALSE(accumulator.text().contains(QStringLiteral("[ERROR]")));
    EXPECT_TRUE(accumulator.checkContentLoadFailureOnce());
}

TEST(StderrAccumulator, TextIsUtf8OrEmpty)
{
    StderrAccumulator valid;
    valid.append("Caricamento non riuscito: \xc3\xa8 tutto\n");
    EXPECT_EQ(valid.text(), QStringLiteral("Caricamento non riuscito: è tutto\n"));

    StderrAccumulator invalid;
    // These two bytes can never occur in UTF-8. The whole text then becomes empty, including the
    // readable "abc".
    invalid.append("abc\xff\xfe");
    EXPECT_EQ(invalid.text(), QString());

    // Dropping old bytes never leaves half a character at the front.
    StderrAccumulator trimmed(20);
    // Each character takes two bytes, so 30 bytes meet a limit of 20. A cut through a character
    // would leave invalid UTF-8, and the text would come out empty.
    trimmed.append(QByteArray("\xc3\xa8").repeated(15));
    EXPECT_FALSE(trimmed.text().isEmpty());
    EXPECT_EQ(trimmed.text(), QString(trimmed.text().size(), QChar(0xE8)));
}

TEST(StderrAccumulator, LogFileIsSearchedOncePerRun)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("retroarch.log"));
    // Each call replaces the whole log, and the file is closed on return, so the bytes are written
    // out before a check reads them.
    const auto writeLog = [&](const QByteArray& bytes) {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };

    StderrAccumulator missing;
    // A log that does not exist counts as one without the marker.
    EXPECT_FALSE(missing.checkContentLoadFailureOnce(log));

    // Across the boundary of two reads of the file.
    QByteArray big(64 * 1024 - 5, 'x');
    // The marker starts at byte 65531, so its first five bytes lie before the 64 KiB boundary at
    // 65536 and the rest after it.
    big += "[ERROR] [Content] could not load\n";
    writeLog(big);
    StderrAccumulator fromFile;
    EXPECT_TRUE(fromFile.checkContentLoadFailureOnce(log));
    EXPECT_FALSE(fromFile.checkContentLoadFailureOnce(log));

    // Already found on standard error: no second answer from the file.
    StderrAccumulator both;
    both.append("[ERROR] [Content]");
    EXPECT_TRUE(both.checkContentLoadFailureOnce());
    EXPECT_FALSE(both.checkContentLoadFailureOnce(log));

    // The second half of the marker alone, after another level, is not a failure.
    writeLog("[INFO] [Content] loaded\n");
    StderrAccumulator clean;
    EXPECT_FALSE(clean.checkContentLoadFailureOnce(log));
}
