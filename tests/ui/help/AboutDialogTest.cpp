/*
 * Checks the about dialog and the address rules behind its links. The dialog tests build an
 * AboutDialog from a RecordingUrlOpener and a ProjectInfo, then look up labels and buttons by
 * object name or text and compare wording, position and the URLs the opener recorded. The
 * ProjectInfoTest cases need no window: they feed strings to the link functions and to
 * withFeedSite() and look at what comes back. The expected dialog texts are Italian whatever
 * language is set.
 */
#include "ui/help/AboutDialog.h"

#include "support/RecordingUrlOpener.h"
#include "support/ShellFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

namespace {

// Labels come first, then buttons, so two calls on an unchanged dialog give equal lists that can
// be compared whole. findChildren() does not look at visibility, so this also works on a dialog
// that was not shown.
QStringList texts(const QWidget& widget)
{
    QStringList all;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        all << label->text();
    for (const QPushButton* button : widget.findChildren<QPushButton*>())
        all << button->text();
    return all;
}

} // namespace

TEST_F(ShellFixture, AboutShowsDashesForAnUnknownVersionAndStaysItalianInEveryLanguage)
{
    // The version belongs to the application object and outlives the dialog, so the value found
    // here is kept and put back at the end.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    RecordingUrlOpener opener;
    AboutDialog dialog(opener, ProjectInfo{});
    dialog.show();
    drainEvents();
    // The two dashes have separate sources: the empty application version gives the first, the
    // empty first field of ProjectInfo the one in brackets. With "3.4" and "77" the same label
    // reads "Versione 3.4 (77)".
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), "Versione — (—)");
    // Unset addresses leave no link behind.
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
    const QLabel* newest = dialog.findChild<QLabel*>(QStringLiteral("aboutRelease:3.4"));
    const QLabel* older = dialog.findChild<QLabel*>(QStringLiteral("aboutRelease:3.3"));
    ASSERT_TRUE(newest && older);
    // A label's own y() counts from its parent, so both are mapped to the dialog before they are
    // compared. The smaller y is the higher one: 3.4 stands above 3.3.
    EXPECT_LT(newest->mapTo(&dialog, QPoint()).y(), older->mapTo(&dialog, QPoint()).y());
    EXPECT_TRUE(newest->alignment() & Qt::AlignLeft);
    // The match is case-sensitive and takes part of a word too, so an Italian word beginning with
    // a capital "Mac" would also fail.
    for (const QString& text : texts(dialog)) {
        EXPECT_FALSE(text.contains(QStringLiteral("iCloud"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
    }
    screenshot(dialog, QStringLiteral("about"));

    // The whole list is compared, so a single label or button that followed the switch to French
    // would fail.
    const QStringList before = texts(dialog);
    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::fr);
    EXPECT_EQ(texts(dialog), before);
    QCoreApplication::setApplicationVersion(version);
}

TEST_F(ShellFixture, AboutLinksOpenOnlyTheConfiguredAddresses)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4"));
    RecordingUrlOpener opener;
    // The fields are, in order, the value shown in brackets after the version, the website, the
    // mail address and the community page. The last is empty, so its button must not exist.
    AboutDialog dialog(opener,
                       ProjectInfo{QStringLiteral("77"), QStringLiteral("https://zorvane.example/help"),
                                   QStringLiteral("help@zorvane.example"), QString()});
    dialog.show();
    drainEvents();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), "Versione 3.4 (77)");
    auto* website = dialog.findChild<QPushButton*>(QStringLiteral("aboutWebsite"));
    auto* email = dialog.findChild<QPushButton*>(QStringLiteral("aboutEmail"));
    ASSERT_TRUE(website && email);
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("aboutCommunity")));
    // The button shows the host alone, while the click below must open the full address with its
    // /help path.
    EXPECT_EQ(website->text(), "zorvane.example");
    EXPECT_EQ(email->text(), "help@zorvane.example");
    QTest::mouseClick(website, Qt::LeftButton);
    QTest::mouseClick(email, Qt::LeftButton);
    // Comparing the whole list checks order and count as well: a click that opened its address
    // twice would fail. The mail address is shown bare but opened with the mailto: scheme.
    EXPECT_EQ(opener.opened, QList<QUrl>({QUrl(QStringLiteral("https://zorvane.example/help")),
                                          QUrl(QStringLiteral("mailto:help@zorvane.example"))}));
    screenshot(dialog, QStringLiteral("about-links"));
}

TEST(ProjectInfoTest, OnlyHttpsPagesAndPlainAddressesBecomeLinks)
{
    struct Case {
        const char* text;
        bool link;
    };
    // A refused text comes back as an empty link. The scheme must be https, and a user name or
    // password before the host is refused even with https.
    for (const Case& c : {Case{"https://zorvane.example", true}, Case{"http://zorvane.example", false},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                          Case{"https://user:pw@zorvane.example", false}, Case{"", false}})
        EXPECT_EQ(!ProjectInfo::httpsLink(QString::fromUtf8(c.text)).isEmpty(), c.link) << c.text;
    // In a mailto link a question mark starts header fields such as cc, and a comma adds a second
    // recipient, so the text has to be one bare address.
    for (const Case& c : {Case{"help@zorvane.example", true}, Case{"help@zorvane.example?cc=x@y.z", false},
                          Case{"a@b.c,d@e.fg", false}, Case{"help zorvane", false}, Case{"", false}})
        EXPECT_EQ(!ProjectInfo::mailtoLink(QString::fromUtf8(c.text)).isEmpty(), c.link) << c.text;
}

TEST(ProjectInfoTest, TheUpdateFeedsSiteStandsInForAWebSiteTheBuildDoesNotName)
{
    const struct {
        const char* name;
        const char* built;
        const char* feed;
        const char* website;
    } cases[] = {
        {"the build's site wins", "https://zorvane.example/help", "https://updates.example.org",
         "https://zorvane.example/help"},
        {"the feed's site", "", "https://updates.example.org/zorvane",
         "https://updates.example.org/zorvane/"},
        {"an unusable build value gives way", "http://zorvane.example", "https://updates.example.org",
         "https://updates.example.org/"},
        {"a feed that is not https gives nothing", "", "http://updates.example.org", ""},
        {"neither", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectInfo info =
            ProjectInfo{{}, QString::fromLatin1(c.built), {}, {}}.withFeedSite(QString::fromLatin1(c.feed));
        // An empty QUrl turns into an empty string, which is how the last two cases express "no
        // website".
        EXPECT_EQ(info.website().toString(), QString::fromLatin1(c.website));
    }
}

TEST_F(ShellFixture, AboutListsTheSupportLinksUnderTheSupportLineInTheirOrder)
{
    RecordingUrlOpener opener;
    AboutDialog dialog(opener,
                       ProjectInfo{QStringLiteral("77"), QString(), QStringLiteral("help@zorvane.example"),
                                   QStringLiteral("https://chat.zorvane.example/invite")}
                           .withFeedSite(QStringLiteral("https://zorvane.example")));
    dialog.resize(600, 900);
    dialog.show();
    drainEvents();
    const QLabel* line = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral("supporto:")))
            line = label;
    ASSERT_TRUE(line);
    // Starts at the support line and moves down to each link found, so the strict comparisons
    // prove the order line, website, mail, community.
    int below = line->mapTo(&dialog, QPoint()).y();
    for (const char* name : {"aboutWebsite", "aboutEmail", "aboutCommunity"}) {
        SCOPED_TRACE(name);
        const auto* link = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(link);
        EXPECT_FALSE(link->text().isEmpty());
        const int y = link->mapTo(&dialog, QPoint()).y();
        EXPECT_GT(y, below);
        below = y;
    }
    // The website field is empty above, so this host can come only from the feed's site.
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("aboutWebsite"))->text(), "zorvane.example");
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("aboutCommunity"))->text(), "Discord Community");
    // The support part, scrolled into view.
    if (auto* area = dialog.findChild<QScrollArea*>())
        area->ensureWidgetVisible(dialog.findChild<QPushButton*>(QStringLiteral("aboutCommunity")));
    drainEvents();
    screenshot(dialog, QStringLiteral("about-support-links"));
}

// The support note shows only when a link follows it.
TEST_F(ShellFixture, AboutShowsTheSupportNoteOnlyOverALink)
{
    // Either sign counts as the note: a text that is exactly "Supporto", or one ending in
    // "supporto:". A case expecting false therefore needs both gone.
    const auto shown = [](const QStringList& texts) {
        return texts.contains(QStringLiteral("Supporto")) ||
               std::any_of(texts.cbegin(), texts.cend(),
                           [](const QString& text) { return text.endsWith(QStringLiteral("supporto:")); });
    };
    // Each case expecting true supplies one link alone, which must be enough. In the second case
    // two fields are filled but neither makes a link, so filled fields by themselves must not
    // bring the note.
    const struct {
        const char* name;
        ProjectInfo info;
        bool note;
    } cases[] = {
        {"nothing built in, no feed", ProjectInfo{}, false},
        {"addresses that are no links",
         ProjectInfo{{}, QStringLiteral("http://x.example"), QStringLiteral("a b"), {}}, false},
        {"the feed's site", ProjectInfo{}.withFeedSite(QStringLiteral("https://zorvane.example")), true},
        {"an address", ProjectInfo{{}, {}, QStringLiteral("help@zorvane.example"), {}}, true},
        {"the community", ProjectInfo{{}, {}, {}, QStringLiteral("https://chat.zorvane.example")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUrlOpener opener;
        // Not shown: the labels must exist once the constructor returns.
        AboutDialog dialog(opener, c.info);
        EXPECT_EQ(shown(texts(dialog)), c.note);
    }
}
