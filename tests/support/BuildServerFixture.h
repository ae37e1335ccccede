#pragma once

#include "support/ArchiveBuilder.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A test whose settings file lies in a scratch folder and whose build server is a loopback
// server. A test that defines its own SetUp calls this one first.
class BuildServerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Serves an archive of the entries at the server path: a 7-Zip archive when the path ends in
    // ".7z", a zip otherwise. The archive is written to `archiveFile(path)`.
    void serveArchive(const QString& path, const QList<ArchiveBuilder::Entry>& entries);
    QString archiveFile(const QString& path) const;
    // The path and query of each request, in order.
    QStringList requestedPaths() const;

    QTemporaryDir scratch;
    LoopbackHttpServer server;
};
