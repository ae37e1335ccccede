#pragma once

#include <QObject>
#include <QString>

// Tells the rest of the program that a media file was installed for a game, so that lookups and
// thumbnails cached for it are dropped. One instance is shared; announce() may be called from any
// thread (the signal reaches receivers on their own threads).
class MediaInstallNotifier : public QObject {
    Q_OBJECT
  public:
    static MediaInstallNotifier& shared();

    // Forgets the cover and thumbnail found for the ROM, clears the file-system caches (debounced)
    // and emits mediaInstalled.
    void announce(const QString& romPath, const QString& installedPath);

  signals:
    void mediaInstalled(const QString& romPath, const QString& installedPath);

  private:
    using QObject::QObject;
};
