#pragma once

#include "platform/FileOperations.h"

// File operations on the local disk through POSIX calls.
class LocalFileOperations : public FileOperations {
  public:
    // The instance every caller shares outside tests.
    static LocalFileOperations& shared();

    FileResult createFolder(const QString& path) override;
    bool exists(const QString& path) override;
    FileResult copyItem(const QString& from, const QString& to) override;
    FileResult moveItem(const QString& from, const QString& to) override;
    FileResult removeItem(const QString& path) override;
    std::optional<QStringList> listNames(const QString& folder) override;
    std::optional<QDateTime> modificationDate(const QString& path) override;
};
