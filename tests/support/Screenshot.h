#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

// Where a test's pictures go for review: "screenshots" beside the test binary, made on first use.
inline QString screenshotFile(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Saves what the widget draws as `name`.png in that folder.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    EXPECT_TRUE(widget.grab().save(screenshotFile(name))) << name.toStdString();
}
