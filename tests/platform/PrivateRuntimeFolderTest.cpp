/*
 * Checks, on the real file system, where a user's private runtime folder is placed, that it ends
 * up open to its owner alone, and which existing paths are refused. One call picks the path from
 * the runtime folder and the user id; the other takes a path and an owner, and gives back the
 * path, or nothing together with a reason.
 */
#include "platform/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link would report its own mode and not that
    // of its target.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a folder's
    // 040700 becomes 0700.
    return info.st_mode & 07777;
}

} // namespace

TEST(PrivateRuntimeFolder, LivesInTheRuntimeFolderElseInTmpPerUser)
{
    QTemporaryDir runtime;
    // A trailing slash must not be doubled. An empty, relative or absent runtime folder falls back
    // to a name in /tmp that carries the user id.
    const struct {
        QString xdgRuntimeDir;
        QString expected;
    } cases[] = {
        {runtime.path(), runtime.path() + QStringLiteral("/Zorvane")},
        {runtime.path() + QStringLiteral("/"), runtime.path() + QStringLiteral("/Zorvane")},
        {QString(), QStringLiteral("/tmp/Zorvane-1234")},
        {QStringLiteral("relative/run"), QStringLiteral("/tmp/Zorvane-1234")},
        {runtime.path() + QStringLiteral("/absent"), QStringLiteral("/tmp/Zorvane-1234")},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(PrivateRuntimeFolder::location(testCase.xdgRuntimeDir, 1234), testCase.expected)
            << testCase.xdgRuntimeDir.toStdString();
}

TEST(PrivateRuntimeFolder, CreatesTheFolderPrivateAndTightensAnOpenOne)
{
    QTemporaryDir parent;
    const QString fresh = parent.filePath(QStringLiteral("fresh"));
    EXPECT_EQ(PrivateRuntimeFolder::prepare(fresh, geteuid()), fresh);
    EXPECT_EQ(modeOf(fresh), mode_t(0700));

    const QString open = parent.filePath(QStringLiteral("open"));
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0777), 0);
    // mkdir's mode is cut by the umask, for example 0777 to 0755 under 022, so the wide-open mode
    // has to be set separately.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    EXPECT_EQ(PrivateRuntimeFolder::prepare(open, geteuid()), open);
    EXPECT_EQ(modeOf(open), mode_t(0700));
}

TEST(PrivateRuntimeFolder, RefusesFoldersAnotherUserCouldHavePrepared)
{
    QTemporaryDir parent;
    const QString target = parent.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0755), 0);
    const QString link = parent.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString file = parent.filePath(QStringLiteral("file"));
    // The temporary closes the file at the end of the statement, leaving an empty regular file
    // behind.
    QFile(file).open(QIODevice::WriteOnly);
    const QString owned = parent.filePath(QStringLiteral("owned"));
    ASSERT_TRUE(QDir().mkdir(owned));

    using Error = PrivateRuntimeFolder::Error;
    // Asking for the next user id makes the test's own folder look foreign without a second
    // account. The last path fails because its parent does not exist either.
    const struct {
        QString path;
        uid_t owner;
        Error expected;
    } cases[] = {
        {link, geteuid(), Error::symlink},
        {file, geteuid(), Error::notFolder},
        {owned, geteuid() + 1, Error::notOwned},
        {parent.filePath(QStringLiteral("missing/parent")), geteuid(), Error::cannotCreate},
    };
    for (const auto& testCase : cases) {
        // Starts with a reason that no case expects, so a refusal that leaves it unset is noticed.
        Error error = Error::cannotRestrict;
        EXPECT_EQ(PrivateRuntimeFolder::prepare(testCase.path, testCase.owner, &error), std::nullopt)
            << testCase.path.toStdString();
        EXPECT_EQ(error, testCase.expected) << testCase.path.toStdString();
    }
    // A refused link leaves what it points at alone.
    EXPECT_EQ(modeOf(target), mode_t(0755));
}
