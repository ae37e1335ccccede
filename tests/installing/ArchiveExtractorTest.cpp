/*
 * Tests unpacking from three sides: the path rule by itself, a good zip with folders, files, modes
 * and a symlink, and input that has to be refused. Each zip is built in a temporary folder and
 * unpacked into a subfolder beside it, so the files on disk can be compared with what was packed.
 * extract() returns std::nullopt on success and a message on failure, and all but the missing
 * archive are compared word for word.
 */
#include "installing/ArchiveExtractor.h"
#include "support/ArchiveBuilder.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using ArchiveBuilder::Entry;

TEST(ArchiveExtractor, EntryPathsMustStayInside)
{
    struct Case {
        const char* path;
        bool safe;
    };
    // Only a whole ".." component is refused, so "..a/b.." passes. "a/.." fails although it climbs
    // no higher than the root, while "a/../../evil" enters a, returns to the root and then leaves
    // it.
    const std::vector<Case> cases{
        {"crt/crt-geom.slangp", true},
        {"./crt/a", true},
        {"a/b/", true},
        {"..a/b..", true},
        {"../evil", false},
        {"a/../../evil", false},
        {"a/..", false},
        {"/etc/passwd", false},
        {"..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ArchiveExtractor::isSafeEntryPath(QString::fromUtf8(c.path)), c.safe);
    }
}

TEST(ArchiveExtractor, ExtractsFilesAndFoldersOnly)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("pack.zip"));
    const QString target = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    ASSERT_TRUE(ArchiveBuilder::writeZip(
        zip,
        {Entry::folder(QStringLiteral("shaders_slang/")), Entry::folder(QStringLiteral("shaders_slang/crt/")),
         Entry::file(QStringLiteral("shaders_slang/crt/crt-geom.slangp"), "geom"),
         Entry::file(QStringLiteral("shaders_slang/tool.sh"), "#!/bin/sh", 0755),
         Entry::file(QStringLiteral("./loose.txt"), "loose", 04755),
         Entry::symlink(QStringLiteral("shaders_slang/link"), "/etc/passwd")}));
    EXPECT_EQ(ArchiveExtractor::extract(zip, target), std::nullopt);
    EXPECT_EQ(FileTree::files(target),
              (QStringList{QStringLiteral("loose.txt"), QStringLiteral("shaders_slang/crt/crt-geom.slangp"),
                           QStringLiteral("shaders_slang/tool.sh")}));
    // exists() follows a link and is also false for a dangling one, so isSymLink() is needed to
    // show that no link was created at all.
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/shaders_slang/link")).exists());
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/shaders_slang/link")).isSymLink());
    EXPECT_EQ(FileTree::read(target + QStringLiteral("/shaders_slang/crt/crt-geom.slangp")), "geom");
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/shaders_slang/tool.sh")).isExecutable());
    // loose.txt was packed with mode 04755, and the owner's execute bit has to survive from it.
    const auto loose = QFileInfo(target + QStringLiteral("/loose.txt")).permissions();
    EXPECT_TRUE(loose & QFile::ExeOwner);
}

TEST(ArchiveExtractor, RefusesEscapingPathsBrokenArchivesAndOversizedContent)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QList<Entry> entries; // empty: a file that is no archive at all
        ArchiveExtractor::Limits limits;
        QString error;
    };
    // Each file of 6 bytes fits by itself, but the running total of 12 exceeds 10, so the limit
    // covers the whole archive.
    ArchiveExtractor::Limits small;
    small.maxTotalBytes = 10;
    // Three entries against a limit of two. The {} in the other cases keeps the default limits.
    ArchiveExtractor::Limits few;
    few.maxEntries = 2;
    const std::vector<Case> cases{
        {"parent folder",
         {Entry::file(QStringLiteral("ok.txt"), "ok"), Entry::file(QStringLiteral("../evil.txt"), "evil")},
         {},
         QStringLiteral("the entry \"../evil.txt\" points outside the folder it is unpacked into")},
        {"absolute path",
         {Entry::file(QStringLiteral("/tmp/evil.txt"), "evil")},
         {},
         QStringLiteral("the entry \"/tmp/evil.txt\" points outside the folder it is unpacked into")},
        {"too many bytes",
         {Entry::file(QStringLiteral("a"), "123456"), Entry::file(QStringLiteral("b"), "123456")},
         small,
         QStringLiteral("the archive unpacks to more than 10 bytes")},
        {"too many entries",
         {Entry::file(QStringLiteral("a"), "1"), Entry::file(QStringLiteral("b"), "2"),
          Entry::file(QStringLiteral("c"), "3")},
         few,
         QStringLiteral("the archive holds more than 2 entries")},
        {"not an archive", {}, {}, QStringLiteral("Unrecognized archive format")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Archive and target are siblings in the temporary folder, so "../evil.txt" would land
        // directly in that folder, which is where the check below looks for it.
        const QString archive = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".zip"));
        const QString target = dir.filePath(QString::fromUtf8(c.name));
        QDir().mkpath(target);
        if (c.entries.isEmpty())
            FileTree::write(archive, "this is not a zip file at all");
        else
            ASSERT_TRUE(ArchiveBuilder::writeZip(archive, c.entries));
        EXPECT_EQ(ArchiveExtractor::extract(archive, target, c.limits), c.error);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.txt"))));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.txt")));
    }
    // For an archive that does not exist, only the presence of an error is checked, not its
    // wording.
    EXPECT_EQ(ArchiveExtractor::extract(dir.filePath(QStringLiteral("missing.zip")), dir.path()).has_value(),
              true);
}
