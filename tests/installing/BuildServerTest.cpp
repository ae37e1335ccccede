/*
 * These table-driven tests check three BuildServer functions: how the base address setting and a
 * path become a download URL, which CPU name has a Linux folder, and which addresses a download
 * may come from. The first test feeds its input through the AppPrefs store, so it points that
 * store at a temporary file before the first write and lets go of it at the end. The other two
 * pass their whole input as arguments. Rows run under SCOPED_TRACE, so a failed expectation names
 * its row.
 */
#include "installing/BuildServer.h"
#include "core/AppPrefs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(BuildServer, AddressComesFromTheSettingWithTheRealDefault)
{
    QTemporaryDir dir;
    AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
    struct Case {
        std::optional<QString> setting;
        std::optional<QString> expected;
    };
    // The path brings its own leading slash, so a base that ends in one, such as the mirror's
    // "/libretro/", must be joined without doubling it.
    const QString path = QStringLiteral("/assets/frontend/shaders_slang.zip");
    const std::vector<Case> cases{
        {std::nullopt, QStringLiteral("https://buildbot.libretro.com/assets/frontend/shaders_slang.zip")},
        {QStringLiteral("  "),
         QStringLiteral("https://buildbot.libretro.com/assets/frontend/shaders_slang.zip")},
        {QStringLiteral("https://mirror.example.org/libretro/"),
         QStringLiteral("https://mirror.example.org/libretro/assets/frontend/shaders_slang.zip")},
        {QStringLiteral("http://127.0.0.1:8080"),
         QStringLiteral("http://127.0.0.1:8080/assets/frontend/shaders_slang.zip")},
        {QStringLiteral("http://mirror.example.org"), std::nullopt},
        {QStringLiteral("https://mirror.example.org/?x="), std::nullopt},
        {QStringLiteral("not an address"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or(QStringLiteral("(unset)")).toStdString());
        // The store keeps its values between rows, so the unset case removes the key instead of
        // relying on being the first row.
        if (c.setting)
            AppPrefs::setValue(BuildServer::baseUrlKey, *c.setting);
        else
            AppPrefs::remove(BuildServer::baseUrlKey);
        const auto url = BuildServer::url(path);
        // A setting that is refused gives no URL at all and does not fall back to the default;
        // only an unset or blank one does that.
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.expected);
    }
    // The file was chosen through a static call and would stay in force after this test, while the
    // folder holding it is deleted on return.
    AppPrefs::useSettingsFile({});
}

TEST(BuildServer, DownloadsOnlyForX86_64)
{
    struct Case {
        const char* cpu;
        std::optional<QString> folder;
    };
    // The match is exact: an empty name or a different letter case gives no folder.
    const std::vector<Case> cases{
        {"x86_64", QStringLiteral("x86_64")},
        {"arm64", std::nullopt},
        {"i386", std::nullopt},
        {"", std::nullopt},
        {"X86_64", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpu);
        EXPECT_EQ(BuildServer::linuxArchitecture(QString::fromUtf8(c.cpu)), c.folder);
    }
}

TEST(BuildServer, DownloadsGoOnlyToTheServersHostsOrTheMirrors)
{
    const QUrl base(QStringLiteral("https://buildbot.libretro.com"));
    const QUrl mirror(QStringLiteral("https://mirror.example.org/libretro"));
    const QUrl loopback(QStringLiteral("http://127.0.0.1:8080"));
    struct Case {
        const char* address;
        QUrl base;
        std::optional<QUrl> mirror;
        bool trusted;
    };
    // A host matches when it equals the base or mirror host, ignoring case, or ends in a dot plus
    // that host. So "cdn.buildbot…" passes while "evilbuildbot…" fails, having no dot at the
    // boundary. Scheme and port must match too, with a missing port read as the scheme's default:
    // ":443" equals the plain https base, but "build.example" without a port means 443 and not
    // 19902.
    const std::vector<Case> cases{
        {"https://buildbot.libretro.com/nightly/x.zip", base, std::nullopt, true},
        {"https://cdn.buildbot.libretro.com/x.zip", base, std::nullopt, true},
        {"https://BUILDBOT.libretro.com/x.zip", base, std::nullopt, true},
        {"https://libretro.com/x.zip", base, std::nullopt, false},
        {"https://evilbuildbot.libretro.com/x.zip", base, std::nullopt, false},
        {"https://buildbot.libretro.com.evil.example/x.zip", base, std::nullopt, false},
        {"http://buildbot.libretro.com/x.zip", base, std::nullopt, false},
        {"https://mirror.example.org/x.zip", base, std::nullopt, false},
        {"https://mirror.example.org/x.zip", base, mirror, true},
        {"https://eu.mirror.example.org/x.zip", base, mirror, true},
        {"https://example.org/x.zip", base, mirror, false},
        {"http://127.0.0.1:8080/x.zip", loopback, std::nullopt, true},
        {"http://127.0.0.1:8081/x.zip", loopback, std::nullopt, false},
        {"http://localhost:8080/x.zip", loopback, std::nullopt, false},
        // Another port is another server.
        {"https://buildbot.libretro.com:443/x.zip", base, std::nullopt, true},
        {"https://buildbot.libretro.com:8443/x.zip", base, std::nullopt, false},
        {"https://cdn.buildbot.libretro.com:8443/x.zip", base, std::nullopt, false},
        {"https://mirror.example.org:8443/x.zip", base, mirror, false},
        {"https://build.example:19902/x.zip", QUrl(QStringLiteral("https://build.example:19902")),
         std::nullopt, true},
        {"https://build.example:19905/x.zip", QUrl(QStringLiteral("https://build.example:19902")),
         std::nullopt, false},
        {"https://build.example/x.zip", QUrl(QStringLiteral("https://build.example:19902")), std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(BuildServer::isTrusted(QUrl(QString::fromUtf8(c.address)), c.base, c.mirror), c.trusted);
    }
}
