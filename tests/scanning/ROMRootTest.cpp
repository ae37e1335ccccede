/*
 * Checks how the library root is resolved from a stored path and a bookmark, how the user's choice
 * of a folder is saved, how an import is confirmed, and how progress is posted. Dialogs are
 * answered by FakeModalPrompts, which also records the requests so that their texts can be
 * compared. The fixture gives the preferences a settings file in a temporary folder and
 * invalidates the bookmark around a test, because both feed the resolved root.
 */
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "scanning/ROMScanner.h"

#include "support/EventLoop.h"
#include "support/FakeModalPrompts.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace {

namespace Bookmarks = SecurityScopedBookmarkManager;

class ROMRoot : public ::testing::Test {
  protected:
    void SetUp() override
    {
        AppPrefs::useSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        // Clears events queued earlier, which would spoil the counts of the observers below.
        drainEvents();
    }
    void TearDown() override
    {
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        AppPrefs::useSettingsFile({});
    }

    // Creates the folder and returns its path. Tests that need a vanished folder take the path
    // from m_dir directly, so nothing is created.
    QString folder(const QString& name) const
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(ROMRoot, ResolvedRootPrefersTheBookmarkUnlessTheStoredPathStillExists)
{
    const QString stored = folder(QStringLiteral("stored"));
    const QString marked = folder(QStringLiteral("marked"));
    const QString gone = m_dir.filePath(QStringLiteral("gone"));
    // An empty preference or bookmark means that it is not stored at all, which differs from
    // storing an empty path.
    struct Case {
        const char* name;
        std::optional<QString> preference;
        std::optional<QString> bookmark;
        std::optional<QString> expected;
    };
    // The stored path wins while its folder exists, and the bookmark takes over once it is gone.
    // With no bookmark to fall back on, a vanished path is still returned as it is, leaving it to
    // the caller to find out that it is missing.
    const std::vector<Case> cases{
        {"nothing configured", std::nullopt, std::nullopt, std::nullopt},
        {"preference only", stored, std::nullopt, stored},
        {"vanished preference only", gone, std::nullopt, gone},
        {"bookmark only", std::nullopt, marked, marked},
        {"both the same", marked, marked, marked},
        {"both, preference exists", stored, marked, stored},
        {"both, preference vanished", gone, marked, marked},
    };
    for (const Case& c : cases) {
        // Both sources are emptied before a case. The bookmark is invalidated as well as removed,
        // so that one saved by the case before cannot answer for this one.
        AppPrefs::remove(AppPrefs::romRootKey);
        AppPrefs::remove(Bookmarks::romRootBookmarkKey);
        Bookmarks::invalidate(Bookmarks::romRootBookmarkKey);
        if (c.bookmark) {
            ASSERT_TRUE(Bookmarks::saveBookmark(*c.bookmark, Bookmarks::romRootBookmarkKey));
        }
        if (c.preference)
            AppPrefs::setValue(AppPrefs::romRootKey, *c.preference);
        EXPECT_EQ(ROMScanner::resolvedLibraryRoot(), c.expected) << c.name;
    }
}

TEST_F(ROMRoot, ChoosingARootStoresBookmarkAndPathWithoutAChangeEvent)
{
    int changeEvents = 0;
    const ObservationToken token = AppEventBus::observe(
        AppEvent::romRootDidChange, [&changeEvents](const QVariantMap&) { ++changeEvents; });
    const QString chosen = folder(QStringLiteral("My ROMs"));
    FakeModalPrompts prompts;
    prompts.folderReply = chosen;
    // Has to exist before the choice is made, or the message would not be recorded.
    LogRecorder log;

    const ROMScanner::LibraryPathChoice choice = ROMScanner::chooseAndConfigureLibraryPath(prompts);
    // An event posted by the choice would still be queued; draining first is what gives the count
    // of 0 its meaning.
    drainEvents();

    EXPECT_EQ(choice.path, chosen);
    EXPECT_TRUE(choice.success);
    EXPECT_EQ(AppPrefs::romRootPath(), chosen);
    EXPECT_EQ(Bookmarks::resolveBookmark(Bookmarks::romRootBookmarkKey), chosen);
    EXPECT_EQ(changeEvents, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Nuova cartella ROM configurata: ") + chosen));
    ASSERT_EQ(prompts.folderRequests.size(), 1);
    EXPECT_EQ(prompts.folderRequests[0].prompt, localizedText(QStringLiteral("choose")));
    // The message must be a real text and not the bare localization key.
    EXPECT_NE(prompts.folderRequests[0].message, QStringLiteral("select_roms_root_message"));
}

TEST_F(ROMRoot, ACancelledOrUnstorableChoiceLeavesThePreferencesAlone)
{
    const QString previous = folder(QStringLiteral("previous"));
    AppPrefs::setValue(AppPrefs::romRootKey, previous);

    // With no folderReply set, the prompt acts as cancelled: no path and no success.
    FakeModalPrompts cancelled;
    const auto none = ROMScanner::chooseAndConfigureLibraryPath(cancelled);
    EXPECT_FALSE(none.path.has_value());
    EXPECT_FALSE(none.success);

    // A bookmark of a folder that is gone cannot be saved: the path still comes back.
    FakeModalPrompts vanished;
    // The path is named but its folder is not created, which makes saving the bookmark fail.
    const QString gone = m_dir.filePath(QStringLiteral("gone"));
    vanished.folderReply = gone;
    LogRecorder log;
    const auto failed = ROMScanner::chooseAndConfigureLibraryPath(vanished);
    EXPECT_EQ(failed.path, gone);
    EXPECT_FALSE(failed.success);
    // The failed save must come before any write of the path: the former root stays and no
    // bookmark key appears.
    EXPECT_EQ(AppPrefs::romRootPath(), previous);
    EXPECT_FALSE(AppPrefs::contains(Bookmarks::romRootBookmarkKey));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to save security-scoped bookmark for: ") + gone));
}

TEST_F(ROMRoot, ImportIsConfirmedOnlyByTheFirstButton)
{
    // The reply is a button index: 0 is the proceed button, 1 is cancel, and -1 matches no button
    // and also counts as a refusal.
    for (const auto& [reply, confirmed] :
         std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {-1, false}}) {
        FakeModalPrompts prompts;
        prompts.alertReply = reply;
        EXPECT_EQ(ROMScanner::confirmROMImport(1234, prompts), confirmed) << reply;
        ASSERT_EQ(prompts.alertRequests.size(), 1);
        const ModalPrompts::AlertRequest& alert = prompts.alertRequests[0];
        EXPECT_EQ(alert.messageText, localizedText(QStringLiteral("rom_import_confirm_title")));
        // The count must appear as plain digits, so a grouped form such as 1,234 would fail, and
        // no placeholder sign may remain.
        EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("1234")))
            << alert.informativeText.toStdString();
        EXPECT_FALSE(alert.informativeText.contains(QLatin1Char('%'))) << alert.informativeText.toStdString();
        // The order matters as much as the texts, since confirmation goes by index 0.
        EXPECT_EQ(alert.buttons, (QStringList{localizedText(QStringLiteral("rom_import_confirm_proceed")),
                                              localizedText(QStringLiteral("cancel"))}));
    }
}

TEST_F(ROMRoot, ProgressIsClampedAndDeliveredLater)
{
    QList<QVariantMap> events;
    const ObservationToken token = AppEventBus::observe(
        AppEvent::scanProgressUpdate, [&events](const QVariantMap& payload) { events.append(payload); });
    // Pairs of posted and delivered values: those outside 0 to 1 move to the nearer end, and NaN,
    // which has no nearer end, becomes 0.
    const std::vector<std::pair<double, double>> cases{{-0.5, 0.0}, {0.0, 0.0}, {0.25, 0.25},
                                                       {1.0, 1.0},  {1.5, 1.0}, {std::nan(""), 0.0}};
    for (const auto& [progress, expected] : cases)
        ROMScanner::postProgress(progress, QStringLiteral("step"));
    // Posting returns before any observer runs; the events arrive when the loop is drained.
    EXPECT_TRUE(events.isEmpty());
    drainEvents();
    ASSERT_EQ(events.size(), static_cast<qsizetype>(cases.size()));
    // One event per post, in the order posted, with none merged even where two values both end up
    // as 0.
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_DOUBLE_EQ(events[i].value(AppEventKey::progress).toDouble(), cases[i].second)
            << cases[i].first;
        EXPECT_EQ(events[i].value(AppEventKey::message).toString(), QStringLiteral("step"));
        // Reaching 1.0 does not mark the scan as finished; the key is absent for that value too.
        EXPECT_FALSE(events[i].contains(AppEventKey::finished));
    }
}

} // namespace
