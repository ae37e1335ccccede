#pragma once

#include <QString>
#include <QStringView>

// The names of the files the program writes beside their target before renaming them into place:
// hidden, a short fixed start and a random part. They never repeat the target's name, so a
// temporary fits in any folder whose target name fits there, however long that name is.
namespace TemporaryName {

// A fresh hidden name in `folder` (the folder, "/" and the name).
QString in(const QString& folder);
// Whether a name in a folder is one that `in` gives.
bool isTemporary(QStringView name);

} // namespace TemporaryName
