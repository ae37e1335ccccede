/*
 * Keeps a table of named roles and runs the one the environment asks for.
 */
#include "support/ChildRole.h"

#include <QHash>

#include <cstdio>

namespace ChildRole {
namespace {

QHash<QString, std::function<int()>>& roles()
{
    // Roles are added while other files' statics are being initialised, so the table is created on
    // first use, whatever their order.
    static QHash<QString, std::function<int()>> table;
    return table;
}

} // namespace

bool add(const QString& name, std::function<int()> role)
{
    roles().insert(name, std::move(role));
    return true;
}

std::optional<int> runRequested()
{
    const QString name = qEnvironmentVariable(variable);
    if (name.isEmpty())
        return std::nullopt;
    const auto role = roles().constFind(name);
    if (role == roles().constEnd()) {
        std::fprintf(stderr, "unknown child role %s\n", qPrintable(name));
        return 2;
    }
    return (*role)();
}

} // namespace ChildRole
