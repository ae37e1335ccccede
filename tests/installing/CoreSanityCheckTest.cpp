/*
 * These tests write small files into temporary folders and compare the failure message from
 * CoreSanityCheck::validate, where no failure counts as an empty message. Most files are made by
 * elfFile, which turns a Header into the first bytes of an ELF file. The default Header passes, so
 * a row that changes one field or the size shows which check caught it. Links, a folder, a missing
 * path and the system's own libc cover what made-up bytes cannot.
 */
#include "installing/CoreSanityCheck.h"
#include "platform/ElfInspector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
struct Header {
    char elfClass = 2; // 64-bit
    char data = 1;     // little-endian
    quint16 type = 3;  // shared library
    // 62 is the ELF number for x86-64. The rows below also use 183, reported as arm64, and 0x12,
    // which has no known name and is reported in hex as "cpu-12".
    quint16 machine = 62;
};

// A file of `size` bytes that starts with an ELF file header.
QByteArray elfFile(const Header& header, qint64 size)
{
    // Everything past the fields set below stays zero, so there are no program or section headers;
    // validate passes such a file. The size must be at least 20, since the last field ends at byte
    // 19.
    QByteArray bytes(size, '\0');
    // The literal is split because a hex escape takes every hex digit after it: in one piece, the
    // E of "ELF" would become part of the escape.
    const QByteArray magic("\x7f"
                           "ELF");
    bytes.replace(0, magic.size(), magic);
    bytes[4] = header.elfClass;
    bytes[5] = header.data;
    bytes[6] = 1;
    // Type and machine are written little-endian even when header.data says big-endian. That row
    // expects the "not an ELF library" message, which data byte 5 has to trigger.
    qToLittleEndian<quint16>(header.type, bytes.data() + 16);
    qToLittleEndian<quint16>(header.machine, bytes.data() + 18);
    return bytes;
}

// The ASSERT macros return from the enclosing function, so this helper has to be void, and a
// failure here does not stop the calling test by itself.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
} // namespace

TEST(CoreSanityCheck, ChecksInOrderWithTheirMessages)
{
    struct Case {
        const char* name;
        QByteArray contents;
        QString architecture;
        QString message; // empty: the core passes
    };
    // 14 bytes repeated 2000 times make 28000, well over the 16384 minimum, so the text file gets
    // past the size check and fails on its format.
    const QByteArray text = QByteArray("not a library\n").repeated(2000);
    const QList<Case> cases = {
        {"shared library", elfFile({}, 16384), QStringLiteral("x86_64"), {}},
        {"one byte too small", elfFile({}, 16383), QStringLiteral("x86_64"),
         QStringLiteral("the core file is too small to be a library")},
        {"text file", text, QStringLiteral("x86_64"), QStringLiteral("the core is not an ELF library")},
        {"32-bit library", elfFile({.elfClass = 1}, 20000), QStringLiteral("x86_64"),
         QStringLiteral("the core is not an ELF library")},
        {"big-endian library", elfFile({.data = 2}, 20000), QStringLiteral("x86_64"),
         QStringLiteral("the core is not an ELF library")},
        {"executable", elfFile({.type = 2}, 20000), QStringLiteral("x86_64"),
         QStringLiteral("the core is an ELF file but not a dynamic library")},
        {"relocatable object", elfFile({.type = 1}, 20000), QStringLiteral("x86_64"),
         QStringLiteral("the core is an ELF file but not a dynamic library")},
        {"other architecture", elfFile({.machine = 183}, 20000), QStringLiteral("x86_64"),
         QStringLiteral("the core does not contain the x86_64 architecture (found: arm64)")},
        {"unknown machine", elfFile({.machine = 0x12}, 20000), QStringLiteral("arm64"),
         QStringLiteral("the core does not contain the arm64 architecture (found: cpu-12)")},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromUtf8(c.name) + QStringLiteral("_libretro.so"));
        write(path, c.contents);
        const std::optional<CoreSanityCheck::Failure> failure =
            CoreSanityCheck::validate(path, c.architecture);
        // A null QString compares equal to an empty one, so a pass matches the row whose message
        // is {}.
        EXPECT_EQ(failure ? failure->message : QString(), c.message);
    }
}

TEST(CoreSanityCheck, OnlyARegularFileCounts)
{
    QTemporaryDir folder;
    const QString core = folder.filePath(QStringLiteral("core_libretro.so"));
    write(core, elfFile({}, 20000));
    const QString link = folder.filePath(QStringLiteral("link_libretro.so"));
    // The target is a core that would pass, so the refusal can only come from the path being a
    // link.
    ASSERT_TRUE(QFile::link(core, link));
    const QString dangling = folder.filePath(QStringLiteral("dangling_libretro.so"));
    // Looking through this link would find nothing and give the "not a regular file" message. The
    // expected link message shows that the path itself is examined first.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone")), dangling));
    const QString directory = folder.filePath(QStringLiteral("dir_libretro.so"));
    ASSERT_TRUE(QDir().mkpath(directory));

    const auto message = [](const QString& path) {
        const auto failure = CoreSanityCheck::validate(path, QStringLiteral("x86_64"));
        return failure ? failure->message : QString();
    };
    EXPECT_EQ(message(link), QStringLiteral("the core is a symbolic link, not a file"));
    EXPECT_EQ(message(dangling), QStringLiteral("the core is a symbolic link, not a file"));
    EXPECT_EQ(message(directory), QStringLiteral("the core is not a regular file"));
    EXPECT_EQ(message(folder.filePath(QStringLiteral("missing_libretro.so"))),
              QStringLiteral("the core is not a regular file"));
}

TEST(ElfInspector, ReadsTheLibrariesOfThisMachine)
{
    if (QSysInfo::currentCpuArchitecture() != QLatin1String("x86_64"))
        GTEST_SKIP() << "the system libraries here are not x86_64";
    const QString libc = QStringLiteral("/lib/x86_64-linux-gnu/libc.so.6");
    if (!QFile::exists(libc))
        GTEST_SKIP() << "no libc at " << libc.toStdString();
    const std::optional<ElfInspector::Info> info = ElfInspector::inspect(libc);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->architecture, QStringLiteral("x86_64"));
    EXPECT_TRUE(info->isDynamicLibrary());
    // An empty optional means that no check failed.
    EXPECT_FALSE(CoreSanityCheck::validate(libc, QStringLiteral("x86_64")));
}
