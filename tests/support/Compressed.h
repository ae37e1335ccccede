#pragma once

#include <QByteArray>

// `data` compressed as a Content-Encoding names it: "gzip", "deflate" (with zlib's header),
// "raw-deflate" (deflate without it, as some servers send it) or "br".
QByteArray compressed(const QByteArray& data, const QByteArray& coding);
