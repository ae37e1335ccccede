/*
 * Checks which message type, category and text prefix the log channels produce, and that a private
 * path is cut to its file name. A scoped Qt category filter first fixes the channels' levels, then
 * a recorder collects the messages. The filter must be in place before anything is logged, since
 * it decides whether debug lines pass.
 */
#include "core/AppLog.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace {

// The program's own levels for its channels (info and above), whatever QT_LOGGING_RULES says in
// the environment, which would otherwise win over any rule set here.
class DefaultZorvaneLevels {
  public:
    // installFilter() returns the filter it replaces, which is kept for the other categories and
    // put back by the destructor.
    DefaultZorvaneLevels() { previous = QLoggingCategory::installFilter(&filter); }
    ~DefaultZorvaneLevels() { QLoggingCategory::installFilter(previous); }
    DefaultZorvaneLevels(const DefaultZorvaneLevels&) = delete;
    DefaultZorvaneLevels& operator=(const DefaultZorvaneLevels&) = delete;

  private:
    static void filter(QLoggingCategory* category)
    {
        if (!QByteArray(category->categoryName()).startsWith("com.zorvane.")) {
            // Unset only while installFilter applies this filter to the existing categories.
            if (previous)
                previous(category);
            return;
        }
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, true);
        category->setEnabled(QtWarningMsg, true);
        category->setEnabled(QtCriticalMsg, true);
    }
    // Static because Qt takes a plain function pointer as filter, which has no object to read the
    // old filter from.
    static inline QLoggingCategory::CategoryFilter previous = nullptr;
};

} // namespace

TEST(AppLog, LevelsCategoriesAndPrefixes)
{
    const DefaultZorvaneLevels levels;
    LogRecorder log;
    AppLog::scanner().error(QStringLiteral("x"));
    AppLog::ui().warning(QStringLiteral("careful"));
    AppLog::core().info(QString());
    AppLog::general().error(QString());
    AppLog::metadata().debug(QStringLiteral("hidden by default"));
    const auto& entries = log.entries();

    // Five messages are logged and the debug one is dropped, leaving four; the size is asserted
    // first because the checks below index the list.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].type, QtCriticalMsg);
    EXPECT_EQ(entries[0].category, QStringLiteral("com.zorvane.scanner"));
    EXPECT_EQ(entries[0].text, QStringLiteral("❌ x"));
    EXPECT_EQ(entries[1].type, QtWarningMsg);
    EXPECT_EQ(entries[1].category, QStringLiteral("com.zorvane.ui"));
    EXPECT_TRUE(entries[1].text.startsWith(QString::fromUtf8("\u26A0\uFE0F ")));
    EXPECT_EQ(entries[2].type, QtInfoMsg);
    // An empty info message stays empty, while an empty error still gets its prefix.
    EXPECT_EQ(entries[2].text, QString());
    EXPECT_EQ(entries[3].text, QStringLiteral("❌ "));
}

TEST(AppLog, PrivateValuesShowOnlyTheFileName)
{
    EXPECT_EQ(AppLog::privatePath(QStringLiteral("/home/user/roms/neogeo/mslug.zip")),
              QStringLiteral("mslug.zip"));
}
