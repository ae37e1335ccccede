#pragma once

#include <QString>
#include <QStringList>

// One update alert: a title, a plain text and its buttons, the first one the default.
struct UpdateAlert {
    QString title;
    QString text;
    QStringList buttons;

    bool operator==(const UpdateAlert&) const = default;
};
