/*
 * Takes BodySink from its first piece to its end, in memory and to a file, and checks the outcome
 * it reports and the files it leaves. offerAll hands over the raw pieces; when one is refused it
 * runs the event loop until room is reported, then offers the same piece again. Reports gathers
 * the callbacks, so the checks first process events until an outcome is there. The end is either
 * close(true) to keep the body, close(false) to drop it, or deleting the sink, after which nothing
 * may be reported.
 */
#include "platform/BodySink.h"
#include "support/Compressed.h"
#include "support/EventLoop.h"
#include "support/PatternBody.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using Failure = BodySink::Failure;

namespace {

// What a sink reported, on the test's thread.
struct Reports {
    QList<qint64> progress;
    int rooms = 0;
    // Counted apart from the outcome, because a second report would overwrite the first one
    // unnoticed.
    int settledTimes = 0;
    std::optional<BodySink::Outcome> outcome;

    // The callbacks hold a pointer to this object, so it must not move and must outlive the sink;
    // the tests declare it before the sink for that.
    BodySink::Events events()
    {
        BodySink::Events events;
        events.progress = [this](qint64 taken) { progress.append(taken); };
        events.room = [this] { ++rooms; };
        events.settled = [this](const BodySink::Outcome& settled) {
            ++settledTimes;
            outcome = settled;
        };
        return events;
    }
};

QStringList filesIn(const QTemporaryDir& dir)
{
    // Hidden files are listed too, so a leftover temporary file with a dot name would also show.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Offers `wire` in pieces of 16 KB, as curl hands them over, waiting for room whenever refused.
void offerAll(BodySink& sink, const Reports& reports, const QByteArray& wire)
{
    constexpr qsizetype piece = 16 * 1024;
    for (qsizetype at = 0; at < wire.size(); at += piece) {
        const QByteArrayView raw = QByteArrayView(wire).sliced(at, qMin(piece, wire.size() - at));
        while (!sink.offer(raw)) {
            // Read after the refusal and before the loop runs again, so the wait ends only on a
            // new report of room, not on an earlier one.
            const int rooms = reports.rooms;
            // A failed assertion leaves only this helper; the calling test goes on.
            ASSERT_TRUE(processEventsUntil([&] { return reports.rooms > rooms; }));
        }
    }
}

} // namespace

TEST(BodySink, KeepsEveryByteInOrderThoughItsRoomRunsOutAgainAndAgain)
{
    // The odd 17 bytes make the last uncoded piece a short one, after 128 full pieces of 16 KB.
    const QByteArray text = bodyOfSize(2 * 1024 * 1024 + 17);
    for (const bool toFile : {false, true}) {
        for (const QByteArray& coding : {QByteArray(), QByteArray("gzip")}) {
            SCOPED_TRACE(std::string(toFile ? "to a file" : "in memory") + ", coding " +
                         coding.toStdString());
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("body"));
            QObject receiver;
            Reports reports;
            BodySink::Setup setup;
            if (!coding.isEmpty())
                setup.codings = {coding};
            // Exactly the decoded size: a body that just reaches its limit must still pass,
            // whatever its size on the wire.
            setup.limit = text.size();
            setup.file = toFile ? file : QString();
            // Room for one piece only: nearly every offer waits for the task.
            setup.room = 1;
            BodySink sink(receiver, setup, reports.events());
            offerAll(sink, reports, coding.isEmpty() ? text : compressed(text, coding));
            // Nothing is in place before the body is kept.
            EXPECT_FALSE(QFile::exists(file));
            sink.close(true);
            ASSERT_TRUE(processEventsUntil([&] { return reports.outcome.has_value(); }));
            // Gives a wrong second report the chance to arrive before the count is checked.
            drainEvents();
            EXPECT_EQ(reports.settledTimes, 1);
            EXPECT_EQ(reports.outcome->failure, Failure::none);
            EXPECT_EQ(reports.outcome->taken, text.size());
            EXPECT_TRUE(std::is_sorted(reports.progress.begin(), reports.progress.end()));
            if (toFile) {
                QFile written(file);
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                // Compared inside EXPECT_TRUE, so a mismatch does not print two megabytes.
                EXPECT_TRUE(written.readAll() == text);
                // The body is there under its final name and nothing lies beside it.
                EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("body")});
            } else {
                EXPECT_TRUE(reports.outcome->body == text);
            }
        }
    }
}

TEST(BodySink, ABodyDroppedOrFailedLeavesNoFile)
{
    const QByteArray text = bodyOfSize(256 * 1024);
    struct Case {
        const char* name;
        QList<QByteArray> codings;
        qint64 limit;
        // Takes the optional itself rather than the sink, so that a case can also destroy it.
        std::function<void(std::optional<BodySink>&)> end; // after everything was offered
        std::optional<Failure> failure;                    // nullopt: no outcome reported
    };
    const auto dropped = [](std::optional<BodySink>& sink) { sink->close(false); };
    const auto deleted = [](std::optional<BodySink>& sink) { sink.reset(); };
    const auto kept = [](std::optional<BodySink>& sink) { sink->close(true); };
    // The text is 262144 bytes, far past the limit of 1000 in the overflow case, and it is plain
    // text, so undoing gzip fails on it.
    const std::vector<Case> cases{
        {"dropped", {}, text.size(), dropped, Failure::none},
        {"deleted before its end", {}, text.size(), deleted, std::nullopt},
        {"past its limit", {}, 1000, kept, Failure::overflow},
        {"not what its coding says", {"gzip"}, text.size(), kept, Failure::invalid},
    };
    for (const Case& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toFile ? " to a file" : " in memory"));
            QTemporaryDir dir;
            QObject receiver;
            Reports reports;
            BodySink::Setup setup;
            setup.codings = c.codings;
            setup.limit = c.limit;
            setup.file = toFile ? dir.filePath(QStringLiteral("body")) : QString();
            std::optional<BodySink> sink(std::in_place, receiver, setup, reports.events());
            // A sink that has already failed must still take the remaining pieces or report room,
            // or this call would never get through all 16.
            offerAll(*sink, reports, text);
            c.end(sink);
            if (c.failure) {
                ASSERT_TRUE(processEventsUntil([&] { return reports.outcome.has_value(); }));
                // A dropped body settles with Failure::none as well, so the failure alone does not
                // tell kept from dropped.
                EXPECT_EQ(reports.outcome->failure, *c.failure);
                // An error page is cut off at the limit.
                if (*c.failure == Failure::overflow && !toFile) {
                    EXPECT_EQ(reports.outcome->body, text.left(c.limit));
                }
                EXPECT_EQ(filesIn(dir), QStringList());
            } else {
                // No outcome will come to wait for, so the wait is for the folder to become empty;
                // in memory that holds at once.
                EXPECT_TRUE(processEventsUntil([&] { return filesIn(dir).isEmpty(); }));
                drainEvents();
                EXPECT_EQ(reports.settledTimes, 0);
            }
        }
    }
}
