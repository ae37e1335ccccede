#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// The per-user folder for files written at each launch: $XDG_RUNTIME_DIR/Zorvane, else
// /tmp/Zorvane-<uid>. It is used only when it is a real folder (not a symlink) owned by the
// user, and it is kept at mode 0700, so another local user cannot prepare or read it.
class PrivateRuntimeFolder {
  public:
    enum class Error { cannotCreate, symlink, notFolder, notOwned, cannotRestrict };

    // Where the folder lives for the current user.
    static QString location();
    // Where the folder lives for `uid` given a runtime folder (empty, relative or absent: none).
    static QString location(const QString& xdgRuntimeDir, uid_t uid);

    // Creates or checks the current user's folder; its path, or nullopt with the reason.
    static std::optional<QString> prepare(Error* error = nullptr);
    // Creates or checks `path`, which must end up owned by `owner`.
    static std::optional<QString> prepare(const QString& path, uid_t owner, Error* error = nullptr);

    // English description for logs.
    static QString errorText(Error error, const QString& path);
};
