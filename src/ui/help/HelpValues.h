#pragma once

#include <QString>

// The values a help page fills in when it is shown: where this installation keeps its files
// (the home folder written as "~") and the support addresses of this build.
struct HelpValues {
    QString library;
    QString appSupport;
    QString sharedFolder;
    QString website;
    QString email;
    int year = 0;

    // Read from the folders, preferences and build of the running program.
    static HelpValues current();
    // `path` with a leading home folder written as "~".
    static QString abbreviated(const QString& path, const QString& home);
};
