#pragma once

#include <QString>

// A copy staged beside its destination, waiting for SafeInstaller::commit or discard.
struct StagedInstall {
    QString staging;     // the hidden staging copy
    QString destination; // where the item is to be installed
    QString token;       // 8 upper-case hexadecimal digits shared with this install's previous copy
};
