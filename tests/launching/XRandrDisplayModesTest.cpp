// Reads and sets display modes on a virtual X server. Skipped where Xvfb is missing.
#include "platform/XRandrDisplayModes.h"
#include "support/RealComponents.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

TEST(XRandrDisplayModes, ReadsAndSetsTheModeOfAVirtualServer)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        ZORVANE_SKIP_WITHOUT_REAL("needs Xvfb");
    QProcess server;
    // The server picks a free display and writes its number on standard output.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24")});
    ASSERT_TRUE(server.waitForStarted());
    // The number can arrive in pieces, so output is collected until its newline is there.
    // waitForReadyRead returns false after 20 silent seconds or when the server exits, which ends
    // the loop and leaves the check below to fail.
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(20000))
        display += server.readAllStandardOutput();
    ASSERT_TRUE(display.contains('\n')) << "Xvfb did not report its display";
    const QByteArray saved = qgetenv("DISPLAY");
    // A report of "5\n" becomes ":5". It must be set before connect(), which takes no display
    // argument.
    qputenv("DISPLAY", ":" + display.trimmed());

    {
        // The modes object lives in its own block so that it is destroyed before the server is
        // terminated.
        const std::unique_ptr<XRandrDisplayModes> modes = XRandrDisplayModes::connect();
        ASSERT_TRUE(modes);
        const std::optional<quint32> main = modes->mainDisplay();
        ASSERT_TRUE(main);
        const std::optional<DisplayMode> current = modes->currentMode(*main);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->pixelWidth, 1280);
        EXPECT_EQ(current->pixelHeight, 1024);
        const QList<DisplayMode> all = modes->modes(*main);
        EXPECT_TRUE(
            std::any_of(all.cbegin(), all.cend(), [&](const DisplayMode& m) { return m.id == current->id; }));
        // Zero means success. Setting the mode already in use must succeed, while the mode built
        // on the next line must be refused with another value.
        EXPECT_EQ(modes->setMode(*main, *current), 0);
        EXPECT_NE(modes->setMode(*main, DisplayMode{0x7ffffff0}), 0);
    }

    qputenv("DISPLAY", saved);
    server.terminate();
    server.waitForFinished();
}
