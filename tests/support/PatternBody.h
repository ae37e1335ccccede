#pragma once

#include <QByteArray>

// `size` bytes of "abc…z" repeated: a body whose every byte says where it stands.
inline QByteArray bodyOfSize(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}
