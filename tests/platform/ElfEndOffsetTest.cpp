/*
 * Checks the end offset ElfInspector reports for small stubs written to a temporary folder and for
 * one installed program; 0 stands for a file without a usable section header table.
 */
#include "platform/ElfInspector.h"
#include "support/ElfStub.h"
#include "support/FileTree.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

TEST(ElfInspector, EndOffsetIsWhereTheSectionHeaderTableEnds)
{
    QTemporaryDir dir;
    QByteArray huge = ElfStub::bytes({}, 64);
    // Bytes 40, 58 and 60 of a 64-bit ELF header hold the table's offset, entry size and entry
    // count. Here the end is 2^64 - 11 + 2 * 64, which wraps round to 117, a believable offset
    // unless the overflow is noticed.
    qToLittleEndian<quint64>(~quint64(0) - 10, huge.data() + 40); // a table past any file size
    qToLittleEndian<quint16>(64, huge.data() + 58);
    qToLittleEndian<quint16>(2, huge.data() + 60);
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 endOffset;
    };
    // The 100 bytes after the runtime must not count: 8192, not 8292.
    const std::vector<Case> cases{
        {"runtime followed by an image",
         ElfStub::bytes({.type = 2, .headersEnd = 8192}, 8192) + QByteArray(100, 's'), 8192},
        {"no section headers", ElfStub::bytes({}, 64), 0},
        {"offset that overflows", huge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        FileTree::write(path, c.bytes);
        const auto info = ElfInspector::inspect(path);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->endOffset, c.endOffset);
    }
    // An ordinary program ends with its section header table.
    const QString program = QStringLiteral("/usr/bin/env");
    const auto info = ElfInspector::inspect(program);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->endOffset, QFileInfo(program).size());
}
