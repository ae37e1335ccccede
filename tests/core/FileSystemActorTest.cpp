/*
 * Exercises FileSystemActor on real files and links in a temporary folder: the answers it
 * remembers, the debounced clearing of them, its listings and its preload. The fixture gives each
 * test a fresh folder and a hand-driven clock, which the tests hand to the actor as its scheduler.
 * Caching tests change the disk after a first answer and then advance the clock to see when the
 * new state shows. Some tests also replace the folder reader, to force an error or to record which
 * folders are read. One test uses the default scheduler and needs a running event loop instead.
 */
#include "core/FileSystemActor.h"
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

// Virtual time: scheduled tasks run when `advance` passes their due time.
class ManualScheduler {
  public:
    // The returned function captures this, so the ManualScheduler must outlive whatever holds it.
    // The tests meet this by making the actor a local of the test body, destroyed before the
    // fixture's clock.
    FileSystemActor::Scheduler scheduler()
    {
        // Due times count from m_now at the moment of the call. Since advance sets m_now to a
        // task's due time before running it, a delay requested inside a task counts from that time
        // and not from the end of the advance.
        return [this](std::chrono::milliseconds delay, std::function<void()> task) {
            m_tasks.push_back({m_now + delay, std::move(task)});
        };
    }
    // Runs due tasks in order of due time, including those that running tasks add. The end point
    // is inclusive: a task with a 300 ms delay stays pending after advance(299ms) and runs on a
    // further advance(1ms).
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        for (;;) {
            // The search starts afresh on each pass, because the task just run may have added an
            // earlier one. min_element gives the first of equal values, so tasks due at the same
            // time run in the order they were scheduled.
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(),
                                         [](const auto& a, const auto& b) { return a.due < b.due; });
            if (next == m_tasks.end() || next->due > until)
                break;
            m_now = next->due;
            // The task is moved out and its entry erased before the call. A task that schedules
            // another one appends to m_tasks, which may reallocate the vector and would otherwise
            // destroy the function while it runs.
            const std::function<void()> task = std::move(next->task);
            m_tasks.erase(next);
            task();
        }
        // The clock reaches the end of the interval even if nothing was due, so successive
        // advances add up.
        m_now = until;
    }

  private:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> task;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Pending> m_tasks;
};

class FileSystemActorTest : public ::testing::Test {
  protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // Creates an empty file, with its parent folders first because opening a QFile does not make
    // them. A failed ASSERT returns from this helper only; the calling test carries on.
    void makeFile(const QString& relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The target is used as given, so callers pass an absolute path, and it need not exist: some
    // tests make broken links this way. The folder that holds the link must already exist.
    void makeLink(const QString& target, const QString& relativeLink)
    {
        ASSERT_TRUE(QFile::link(target, path(relativeLink)));
    }
    // Sorted, so that expectations do not depend on the order in which a listing returns its
    // entries.
    QStringList relative(const QStringList& paths) const
    {
        QStringList result;
        for (const QString& p : paths)
            result.append(QDir(dir.path()).relativeFilePath(p));
        result.sort();
        return result;
    }

    QTemporaryDir dir;
    ManualScheduler clock;
};

} // namespace

TEST_F(FileSystemActorTest, AnswersAreRememberedUntilTheDebouncedClear)
{
    FileSystemActor fs(clock.scheduler());
    makeFile(QStringLiteral("roms/PSX/a.chd"));
    QDir().mkpath(path(QStringLiteral("roms/SNES")));
    makeLink(path(QStringLiteral("roms/PSX")), QStringLiteral("current"));

    const QString missing = path(QStringLiteral("roms/PSX/b.chd"));
    EXPECT_FALSE(fs.fileExists(missing));
    EXPECT_EQ(fs.canonicalizePath(path(QStringLiteral("current/a.chd"))),
              path(QStringLiteral("roms/PSX/a.chd")));

    // The disk now contradicts both remembered answers: b.chd exists, and "current" leads to SNES
    // instead of PSX. Until the clear, the actor must still give the old ones.
    makeFile(QStringLiteral("roms/PSX/b.chd"));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("current"))));
    makeLink(path(QStringLiteral("roms/SNES")), QStringLiteral("current"));
    EXPECT_FALSE(fs.fileExists(missing)) << "a remembered no stays";
    EXPECT_EQ(fs.canonicalizePath(path(QStringLiteral("current/a.chd"))),
              path(QStringLiteral("roms/PSX/a.chd")));

    fs.clearCachesDebounced(300ms);
    clock.advance(299ms);
    EXPECT_FALSE(fs.fileExists(missing));
    clock.advance(1ms);
    EXPECT_TRUE(fs.fileExists(missing));
    // SNES holds no a.chd, yet the path still resolves: the link is followed and the missing last
    // part is kept after it.
    EXPECT_EQ(fs.canonicalizePath(path(QStringLiteral("current/a.chd"))),
              path(QStringLiteral("roms/SNES/a.chd")));
}

TEST_F(FileSystemActorTest, ABurstOfClearRequestsClearsOnceAfterTheLast)
{
    FileSystemActor fs(clock.scheduler());
    const QString file = path(QStringLiteral("late.bin"));
    EXPECT_FALSE(fs.fileExists(file));
    makeFile(QStringLiteral("late.bin"));

    // The requests are made at 0, 100 and 200 ms, so their tasks come due at 300, 400 and 500 ms.
    // At 499 ms the first two have run without clearing anything; only the last, at 500 ms, does.
    // Clearing on the first task would make the file visible 200 ms early.
    fs.clearCachesDebounced(300ms);
    clock.advance(100ms);
    fs.clearCachesDebounced(300ms);
    clock.advance(100ms);
    fs.clearCachesDebounced(300ms);
    clock.advance(299ms); // the first two requests have come due by now
    EXPECT_FALSE(fs.fileExists(file));
    clock.advance(1ms);
    EXPECT_TRUE(fs.fileExists(file));
}

TEST_F(FileSystemActorTest, TheApplicationTimerClearsForCallersOnAnyThread)
{
    FileSystemActor fs;
    const QString file = path(QStringLiteral("late.bin"));
    EXPECT_FALSE(fs.fileExists(file));
    makeFile(QStringLiteral("late.bin"));
    // The request comes from a pool thread. waitForFinished makes sure it has been made, and that
    // the lambda is done with fs, before the test goes on; the clear itself may come later, so the
    // next line processes events until the answer changes.
    QtConcurrent::run([&fs] { fs.clearCachesDebounced(0ms); }).waitForFinished();
    EXPECT_TRUE(processEventsUntil([&] { return fs.fileExists(file); }));
}

TEST_F(FileSystemActorTest, CanonicalPaths)
{
    FileSystemActor fs(clock.scheduler());
    QDir().mkpath(path(QStringLiteral("real/PSX")));
    makeLink(path(QStringLiteral("real")), QStringLiteral("link"));
    makeLink(path(QStringLiteral("nowhere")), QStringLiteral("broken"));
    // Inputs are relative to the temporary folder. Parts that do not exist are kept after the
    // resolved ones, so link/Missing/deeper/x.bin becomes real/Missing/deeper/x.bin. A link whose
    // target is missing stays under its own name.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("link/PSX/game.chd"), QStringLiteral("real/PSX/game.chd")},
        {QStringLiteral("real/PSX/../PSX/./game.chd"), QStringLiteral("real/PSX/game.chd")},
        {QStringLiteral("link/../real/PSX"), QStringLiteral("real/PSX")}, // dots go before links
        {QStringLiteral("link/Missing/deeper/x.bin"), QStringLiteral("real/Missing/deeper/x.bin")},
        {QStringLiteral("broken/x.bin"), QStringLiteral("broken/x.bin")},
    };
    // The temporary folder itself may sit behind a link.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(fs.canonicalizePath(dir.path() + QLatin1Char('/') + input),
                  base + QLatin1Char('/') + expected)
            << input.toStdString();
}

TEST_F(FileSystemActorTest, ListingsFlatAndRecursive)
{
    FileSystemActor fs(clock.scheduler());
    makeFile(QStringLiteral("root/a.zip"));
    makeFile(QStringLiteral("root/sub/b.zip"));
    makeFile(QStringLiteral("root/sub/.hidden"));
    makeLink(path(QStringLiteral("root/gone")), QStringLiteral("root/broken"));

    const FileSystemActor::Listing flat = fs.listContents(path(QStringLiteral("root")), false);
    EXPECT_FALSE(flat.error);
    // A flat listing gives the folder "sub" as an entry and leaves out the broken link.
    EXPECT_EQ(relative(flat.paths), (QStringList{"root/a.zip", "root/sub"}));

    const FileSystemActor::Listing deep = fs.listContents(path(QStringLiteral("root")), true);
    EXPECT_FALSE(deep.error);
    // A recursive listing gives files only: "sub" itself is gone, while the hidden file inside it
    // is included. The broken link is left out here too and does not count as an error.
    EXPECT_EQ(relative(deep.paths), (QStringList{"root/a.zip", "root/sub/.hidden", "root/sub/b.zip"}));
}

TEST_F(FileSystemActorTest, RecursiveListingEntersEachRealFolderOnce)
{
    FileSystemActor fs(clock.scheduler());
    makeFile(QStringLiteral("root/sub/deep/game.zip"));
    makeLink(path(QStringLiteral("root")), QStringLiteral("root/sub/deep/up")); // loops back to the start
    makeLink(path(QStringLiteral("root/sub")), QStringLiteral("root/sub/deep/again")); // loops back midway
    makeFile(QStringLiteral("other/extra.zip"));
    makeLink(path(QStringLiteral("other")), QStringLiteral("root/one"));
    makeLink(path(QStringLiteral("other")), QStringLiteral("root/two")); // same folder by a second name

    const FileSystemActor::Listing listing = fs.listContents(path(QStringLiteral("root")), true);
    EXPECT_FALSE(listing.error);
    const QStringList found = relative(listing.paths);
    // ASSERT, as the checks below rely on exactly two paths. Entering a folder again through a
    // link would list game.zip or extra.zip a second time under another name, or never end.
    ASSERT_EQ(found.size(), 2) << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("root/sub/deep/game.zip")));
    // Either link to "other" may be entered first, so both names are accepted; the count above
    // already rules out getting both.
    EXPECT_TRUE(found.contains(QStringLiteral("root/one/extra.zip")) ||
                found.contains(QStringLiteral("root/two/extra.zip")));
}

TEST_F(FileSystemActorTest, AFolderThatCannotBeReadFailsTheWholeListing)
{
    makeFile(QStringLiteral("root/a.zip"));
    makeFile(QStringLiteral("root/locked/b.zip"));
    const QString locked = path(QStringLiteral("root/locked"));
    // The reader reports EACCES for one folder and passes the others to the real readFolder. The
    // failure therefore does not depend on the permissions of the user who runs the test.
    FileSystemActor fs(clock.scheduler(), [locked](const QString& folder) {
        if (folder == locked)
            return FileSystemActor::FolderRead{{}, EACCES};
        return FileSystemActor::readFolder(folder);
    });

    const FileSystemActor::Listing deep = fs.listContents(path(QStringLiteral("root")), true);
    ASSERT_TRUE(deep.error);
    EXPECT_EQ(deep.error->path, locked);
    EXPECT_EQ(deep.error->code, EACCES);
    // No partial result: root/a.zip could be read, but it is dropped along with the rest.
    EXPECT_TRUE(deep.paths.isEmpty());

    // The two entries are a.zip and the locked folder itself, which a flat listing names without
    // reading.
    EXPECT_EQ(fs.listContents(path(QStringLiteral("root")), false).paths.size(), 2)
        << "not entered when flat";

    // Here the error comes from the real readFolder and concerns the starting folder, which does
    // not exist.
    const FileSystemActor::Listing missing = fs.listContents(path(QStringLiteral("nothing")), true);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, ENOENT);
    EXPECT_EQ(missing.error->path, path(QStringLiteral("nothing")));
}

TEST_F(FileSystemActorTest, PreloadListsTheBookmarkedRootOnce)
{
    // The settings file and the bookmark are set through static calls and so outlast the fixture.
    // The file is chosen first, then any earlier bookmark is dropped, so that the first preload
    // finds none. The closing lines undo both before the temporary folder is removed.
    AppPrefs::useSettingsFile(path(QStringLiteral("prefs.conf")));
    SecurityScopedBookmarkManager::invalidate(SecurityScopedBookmarkManager::romRootBookmarkKey);
    makeFile(QStringLiteral("roms/PSX/a.chd"));
    // Declared before the actor because the reader holds a reference to it.
    QStringList reads;
    FileSystemActor fs(clock.scheduler(), [&reads](const QString& folder) {
        reads.append(folder);
        return FileSystemActor::readFolder(folder);
    });

    fs.preloadCanonicalCache();
    EXPECT_TRUE(reads.isEmpty()) << "no bookmark, nothing to do";

    ASSERT_TRUE(SecurityScopedBookmarkManager::saveBookmark(
        path(QStringLiteral("roms")), SecurityScopedBookmarkManager::romRootBookmarkKey));
    fs.preloadCanonicalCache();
    // One read, of the root alone: the PSX folder below it is not entered.
    EXPECT_EQ(reads, QStringList{path(QStringLiteral("roms"))});

    SecurityScopedBookmarkManager::invalidate(SecurityScopedBookmarkManager::romRootBookmarkKey);
    AppPrefs::useSettingsFile({});
}
