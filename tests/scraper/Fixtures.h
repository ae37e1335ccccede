#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The folder of the answer fixtures, written from the service's field tables.
inline QString fixtureFolder()
{
    return QStringLiteral(ZORVANE_TEST_AREA_DIR "/fixtures");
}

inline QByteArray fixture(const char* name)
{
    QFile file(fixtureFolder() + u'/' + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
