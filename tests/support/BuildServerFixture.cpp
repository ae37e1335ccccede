/*
 * Gives each test its own settings file and a build server address that leads to the loopback
 * server, then answers requests with archives built on the spot.
 */
#include "support/BuildServerFixture.h"
#include "core/AppPrefs.h"
#include "installing/BuildServer.h"
#include "support/FileTree.h"

#include <QFile>
#include <QFileInfo>

void BuildServerFixture::SetUp()
{
    AppPrefs::useSettingsFile(scratch.filePath(QStringLiteral("Zorvane.conf")));
    // Comes after the switch of settings file, so the address lands in the scratch one.
    AppPrefs::setValue(BuildServer::baseUrlKey, server.url({}).toString());
}

void BuildServerFixture::TearDown()
{
    AppPrefs::useSettingsFile({});
}

void BuildServerFixture::serveArchive(const QString& path, const QList<ArchiveBuilder::Entry>& entries)
{
    const QString archive = archiveFile(path);
    QFile::remove(archive);
    if (path.endsWith(QStringLiteral(".7z")))
        ASSERT_TRUE(ArchiveBuilder::write7z(archive, entries));
    else
        ASSERT_TRUE(ArchiveBuilder::writeZip(archive, entries));
    server.answer(path, CannedResponse{200, FileTree::read(archive), {}, true, 0, 0, -1});
}

QString BuildServerFixture::archiveFile(const QString& path) const
{
    // Only the last part of the path is kept, so "/a/x.zip" and "/b/x.zip" share one file.
    return scratch.filePath(QFileInfo(path).fileName());
}

QStringList BuildServerFixture::requestedPaths() const
{
    QStringList paths;
    for (const HttpRequestRecord& request : server.requests())
        paths.append(request.target);
    return paths;
}
