#pragma once

#include <QString>

#include <functional>
#include <optional>

// Work a test runs in a child process of the test binary (to kill it at a chosen moment, say).
// The parent starts the binary with ZORVANE_TEST_CHILD=<name>; main() then runs that role
// instead of the tests, and its result is the exit code.
namespace ChildRole {
inline constexpr char variable[] = "ZORVANE_TEST_CHILD";

// Registers a role; used through ZORVANE_CHILD_ROLE at namespace scope.
bool add(const QString& name, std::function<int()> role);
// Runs the role named by the environment, if any; nullopt when the process is not a child.
std::optional<int> runRequested();
} // namespace ChildRole

#define ZORVANE_CHILD_ROLE(name)                                                                             \
    static int childRole_##name();                                                                           \
    [[maybe_unused]] static const bool childRoleAdded_##name =                                               \
        ChildRole::add(QStringLiteral(#name), &childRole_##name);                                            \
    static int childRole_##name()
