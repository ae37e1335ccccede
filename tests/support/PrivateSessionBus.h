#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Tests against a real Secret Service: the test binary runs one of its child roles (ChildRole.h)
// under dbus-run-session, on a private session bus with GNOME Keyring or on one that can start no
// service.
namespace PrivateSessionBus {

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs the child role `role` of this binary under dbus-run-session with `busArguments`.
ChildRun runChild(const QStringList& busArguments, const QString& role);
// The same on a session bus that knows no service it could start (so no secret service).
ChildRun runChildWithoutServices(const QString& role);

// The programs that cannot be found, comma-separated; empty when all are there.
QString missingPrograms(const QStringList& programs);

// Starts GNOME Keyring's secret service on the current bus, unlocked with a test password, and
// waits for its name on the bus.
bool startKeyring();

// Counts the failed checks of a child role, naming each on standard error.
struct Checks {
    int failed = 0;
    void operator()(bool holds, const char* what);
    int exitCode() const { return failed == 0 ? 0 : 1; }
};

} // namespace PrivateSessionBus
