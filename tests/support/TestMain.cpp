// Test entry point: a private home and XDG folders per process, the offscreen
// platform, and a QApplication for code that needs an event loop. Marks the process, and all it
// starts, with the folder of the test programs, so that the run's last check finds what a test
// left running (scripts/check_leftovers.py).
#include "platform/MediaBackend.h"
#include "support/ChildRole.h"
#include "ui/AnimationScale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    const QString binary = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    qputenv("ZORVANE_TEST_BINARY_DIR", QFile::encodeName(QFileInfo(binary).path()));
    // A child process gets its folders inside its parent's, so one killed on purpose leaves
    // nothing behind once the parent ends.
    constexpr char parentHome[] = "ZORVANE_TEST_PARENT_HOME";
    const bool child =
        qEnvironmentVariableIsSet(ChildRole::variable) && qEnvironmentVariableIsSet(parentHome);
    const QString base =
        child ? qEnvironmentVariable(parentHome) + QStringLiteral("/.children") : QDir::tempPath();
    QDir().mkpath(base);
    static QTemporaryDir home(base + QStringLiteral("/zorvane-test-XXXXXX"));
    const QByteArray root = home.path().toUtf8();
    if (child) {
        QDir().mkpath(home.path() + QStringLiteral("/tmp"));
        qputenv("TMPDIR", root + "/tmp");
    } else {
        qputenv(parentHome, root);
    }
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    MediaBackend::choose();

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    AnimationScale::setFactor(0);
    if (const auto code = ChildRole::runRequested())
        return *code;
    return RUN_ALL_TESTS();
}
