#include "core/AppLog.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
    QtMsgType type;
    QString category;
    QString text;
};
QList<Entry>* captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (captured)
        captured->append({type, QString::fromUtf8(context.category), message});
}

} // namespace

TEST(AppLog, LevelsCategoriesAndPrefixes)
{
    QList<Entry> entries;
    captured = &entries;
    const auto previous = qInstallMessageHandler(capture);
    AppLog::scanner().error(QStringLiteral("x"));
    AppLog::ui().warning(QStringLiteral("careful"));
    AppLog::core().info(QString());
    AppLog::general().error(QString());
    AppLog::metadata().debug(QStringLiteral("hidden by default"));
    qInstallMessageHandler(previous);
    captured = nullptr;

    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].type, QtCriticalMsg);
    EXPECT_EQ(entries[0].category, QStringLiteral("com.zorvane.scanner"));
    EXPECT_EQ(entries[0].text, QStringLiteral("❌ x"));
    EXPECT_EQ(entries[1].type, QtWarningMsg);
    EXPECT_EQ(entries[1].category, QStringLiteral("com.zorvane.ui"));
    EXPECT_TRUE(entries[1].text.startsWith(QString::fromUtf8("\u26A0\uFE0F ")));
    EXPECT_EQ(entries[2].type, QtInfoMsg);
    EXPECT_EQ(entries[2].text, QString());
    EXPECT_EQ(entries[3].text, QStringLiteral("❌ "));
}

TEST(AppLog, PrivateValuesShowOnlyTheFileName)
{
    EXPECT_EQ(AppLog::privatePath(QStringLiteral("/home/user/roms/neogeo/mslug.zip")),
              QStringLiteral("mslug.zip"));
}
