#pragma once

#include "platform/FileManager.h"

#include <QHash>
#include <QString>

// The real file manager with answers overridden per path: a folder that cannot be read,
// an entry that cannot be examined, or a folder that exists only in the test (such as a
// mount point under /media). Paths without an override reach the real file system.
class FakeFileManager : public FileManager {
  public:
    void setStatus(const QString& path, Status status) { m_status.insert(path, status); }
    void setListing(const QString& path, Listing listing) { m_listings.insert(path, listing); }
    void failListing(const QString& path, int errorNumber)
    {
        m_listings.insert(path, Listing{{}, errorNumber});
    }
    // A folder that exists only here, with the given entries.
    void addFolder(const QString& path, const QStringList& entries = {});

    Status status(const QString& path) const override;
    bool linkExists(const QString& path) const override;
    Listing contentsOfDirectory(const QString& path) const override;

    // How often each folder was listed.
    int listingCount(const QString& path) const { return m_listingCounts.value(path); }

  private:
    QHash<QString, Status> m_status;
    QHash<QString, Listing> m_listings;
    mutable QHash<QString, int> m_listingCounts;
};
