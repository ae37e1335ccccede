// Hashing speed against the usual command-line tools, as ratios measured in the same run:
// one large file against `openssl dgst -sha1` and `sha1sum`, and the members of a
// 200-member zip against `unzip -p archive member | sha1sum` per member and against
// extracting with unzip and hashing the extracted files.
// Environment: ZORVANE_BENCH_DIR (work folder, default the temp folder),
// ZORVANE_BENCH_FILE_MIB (size of the large file, default 1024).
#include "scanning/SHA1Calculator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Members are named and compared in index order, so this count also fixes the folder spread: i /
// 50 gives disc0 to disc3 for 200.
constexpr int kMembers = 200;
// 1 << 20 is 1048576 bytes. The heading printed by benchZip spells out "1 MiB" as text, so both
// have to change together.
constexpr qint64 kMemberSize = 1 << 20;

// Xorshift generator: each step only shifts and xors the state, so a state of zero would yield
// zeros forever.
struct Xorshift {
    quint64 state;
    quint64 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Random bytes; with `alphabet` below 256 the data compresses like real ROM contents do.
QByteArray pseudoRandom(qint64 size, quint64 seed, int alphabet = 256)
{
    // The + 1 gives seed 0 the state 1 instead of the stuck zero state. The same seed reproduces
    // the same bytes on every run.
    Xorshift rng{seed * 0x9E3779B97F4A7C15ull + 1};
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(rng.next() % quint64(alphabet));
    return bytes;
}

bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Best wall time of a few runs, in milliseconds.
double bestOf(const std::function<void()>& run, int runs = 3)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        // Nanoseconds divided by 1e6 give milliseconds. Keeping the minimum drops runs slowed by
        // other activity on the machine.
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Runs a program to its end and returns only its standard output. Exit code and error output are
// not examined; a program that fails to start yields an empty array.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // -1 removes the default 30 second limit, which a large file or two hundred pipelines could
    // exceed.
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

// Picks the digest out of two layouts. With the separator "= ", "SHA1(/tmp/a)= 12ab" gives the
// text after the last separator, "12ab"; with a null separator, "12ab  /tmp/a" gives the text
// before the first space.
QString firstHex(const QByteArray& line, const char* separator)
{
    const QString text = QString::fromLatin1(line).trimmed();
    return separator ? text.section(QString::fromLatin1(separator), -1).trimmed() : text.section(' ', 0, 0);
}

bool writeLargeFile(const QString& path, qint64 mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 i = 0; i < mebibytes; i += 4) {
        // Chunks of at most 4 MiB keep memory use small: 10 MiB is written as 4, 4 and 2. The seed
        // follows the offset (7, 11, 15), so the chunks differ.
        const QByteArray chunk = pseudoRandom(std::min<qint64>(4, mebibytes - i) << 20, quint64(i) + 7);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

// Once a step fails, `ok` stops the loop, yet the writer is still closed and freed.
bool writeZip(const QString& path, const QStringList& names)
{
    archive* writer = archive_write_new();
    bool ok = archive_write_set_format_zip(writer) == ARCHIVE_OK &&
              archive_write_set_options(writer, "zip:compression=deflate") == ARCHIVE_OK &&
              archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (int i = 0; ok && i < names.size(); ++i) {
        // A seed per member gives each one its own content, so digests returned in the wrong order
        // show up as a mismatch. The alphabet of 16 leaves four varying bits per byte for deflate
        // to squeeze.
        const QByteArray data = pseudoRandom(kMemberSize, quint64(i) + 1000, 16);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, names[i].toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, data.size());
        ok = archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, data.constData(), size_t(data.size())) == data.size();
        archive_entry_free(entry);
    }
    // The close stands before `&& ok` so that it runs even after an earlier failure; the other way
    // round, the short circuit would skip it.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// `target`: the largest share of the tool's time that meets the goal; 0 for a plain comparison.
void report(double ours, const char* tool, double theirs, double target = 0)
{
    // With ours 900 and theirs 1000 the line shows ratio 0.90 and 1.11x as fast, which meets a
    // target of 1.05. A missed target changes only this text, not the exit status.
    std::printf("  %-48s %9.1f ms   zorvane %9.1f ms   ratio %.2f (%.2fx as fast)%s\n", tool, theirs, ours,
                ours / theirs, theirs / ours,
                target <= 0               ? ""
                : ours / theirs <= target ? "   target met"
                                          : "   TARGET MISSED");
}

void mismatch(int& status, const char* tool)
{
    status = 1;
    std::printf("  DIGEST MISMATCH with %s\n", tool);
}

int benchLargeFile(const QString& folder, qint64 mebibytes)
{
    const QString path = folder + QStringLiteral("/large.bin");
    if (!writeLargeFile(path, mebibytes)) {
        std::printf("could not write %s\n", qPrintable(path));
        return 1;
    }
    const auto digest = SHA1Calculator::calculateSHA1(path); // also warms the page cache
    std::printf("one file of %lld MiB (target: as fast as openssl dgst -sha1)\n", mebibytes);
    const double ours = bestOf([&] { SHA1Calculator::calculateSHA1(path); });
    int status = 0;
    if (haveTool("openssl")) {
        QString theirs;
        const double time = bestOf([&] {
            theirs = firstHex(
                runTool(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha1"), path}),
                "= ");
        });
        report(ours, "openssl dgst -sha1", time, 1.05);
        if (theirs != digest)
            mismatch(status, "openssl");
    }
    if (haveTool("sha1sum")) {
        QString theirs;
        const double time =
            bestOf([&] { theirs = firstHex(runTool(QStringLiteral("sha1sum"), {path}), nullptr); });
        report(ours, "sha1sum", time);
        if (theirs != digest)
            mismatch(status, "sha1sum");
    }
    // Frees the disk space before the zip benchmark starts in the same folder.
    QFile::remove(path);
    return status;
}

int benchZip(const QString& folder)
{
    QStringList names;
    for (int i = 0; i < kMembers; ++i)
        names.append(QStringLiteral("disc%1/track%2.bin").arg(i / 50).arg(i, 3, 10, QLatin1Char('0')));
    const QString archive = folder + QStringLiteral("/members.zip");
    if (!writeZip(archive, names)) {
        std::printf("could not write %s\n", qPrintable(archive));
        return 1;
    }
    std::printf("zip of %d members of 1 MiB, deflated (target: faster than the unzip pipeline)\n", kMembers);
    std::optional<QStringList> digests = SHA1Calculator::calculateZipContentsSHA1(archive);
    const double ours = bestOf([&] { digests = SHA1Calculator::calculateZipContentsSHA1(archive); });
    // Leaving here also guarantees that `digests` holds a value when it is dereferenced for the
    // comparison below.
    if (!digests || digests->size() != kMembers) {
        std::printf("  zorvane hashed no member list\n");
        return 1;
    }
    if (!haveTool("unzip") || !haveTool("sha1sum") || !haveTool("bash")) {
        std::printf("  unzip, sha1sum or bash missing: no reference\n");
        return 0;
    }
    int status = 0;
    QStringList perMember;
    // After `-c`, bash takes "bench" as $0 and the archive as $1; the shift then leaves just the
    // member names in "$@".
    const QString loop =
        QStringLiteral("z=$1; shift; for m in \"$@\"; do unzip -p \"$z\" \"$m\" | sha1sum; done");
    // Two hundred pipelines take long enough that one run is a fair measure.
    const double pipeline = bestOf(
        [&] {
            // Without this, a run count above one would append a second set of digests and break
            // the comparison.
            perMember.clear();
            const QByteArray out =
                runTool(QStringLiteral("bash"),
                        QStringList{QStringLiteral("-c"), loop, QStringLiteral("bench"), archive} + names);
            for (const QByteArray& line : out.split('\n')) {
                if (!line.trimmed().isEmpty())
                    perMember.append(firstHex(line, nullptr));
            }
        },
        1);
    report(ours, "unzip -p archive member | sha1sum, per member", pipeline, 1.0);
    if (perMember != *digests)
        mismatch(status, "unzip -p | sha1sum");

    // Removing the folder first makes each of the three runs extract into an empty place, and that
    // removal is part of the measured time. The digests are discarded, so this step compares speed
    // only.
    const QString extract =
        QStringLiteral("rm -rf \"$2\" && unzip -q -o \"$1\" -d \"$2\" && find \"$2\" -type f "
                       "-exec sha1sum {} + > /dev/null");
    const double extracted = bestOf([&] {
        runTool(QStringLiteral("bash"), {QStringLiteral("-c"), extract, QStringLiteral("bench"), archive,
                                         folder + QStringLiteral("/extracted")});
    });
    report(ours, "unzip -q -o -d folder, then sha1sum of the files", extracted, 1.0);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("ZORVANE_BENCH_DIR", QDir::tempPath());
    QTemporaryDir folder(base + QStringLiteral("/zorvane-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::printf("no work folder under %s\n", qPrintable(base));
        return 1;
    }
    bool ok = true;
    // `ok` turns false when the variable is unset or not a number; those cases, zero and negative
    // values all fall back to 1024.
    const qint64 mebibytes = qEnvironmentVariableIntValue("ZORVANE_BENCH_FILE_MIB", &ok);
    int status = benchLargeFile(folder.path(), ok && mebibytes > 0 ? mebibytes : 1024);
    // The zip benchmark runs even if the first one failed, and a failure in either makes the exit
    // code 1.
    status |= benchZip(folder.path());
    return status;
}
