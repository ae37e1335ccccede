#pragma once

#include "scanning/ROMScanner.h"

#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

// The files a walk of the ROM folders listed, handed over to one check of which ROMs are
// present. The check takes them only when the walk has already ended, never waiting for it;
// what is offered after the take is let go of at once, so a listing never outlives the start
// it was made for. Safe to share between threads.
class WalkedFiles {
  public:
    // The regular files the walks listed (links followed).
    void offer(const QList<ROMScanner::FolderEnumeration>& walks);
    // What was offered so far, once: nothing when the walk has not ended, and nothing after
    // the first call.
    std::optional<QSet<QString>> take();

  private:
    std::mutex m_lock;
    bool m_taken = false;
    std::optional<QSet<QString>> m_listed;
};
