/*
 * Checks a core file from the cheapest test to the dearest and returns at the first failure, so
 * the file's content is inspected only once its type and size have passed.
 */
#include "installing/CoreSanityCheck.h"

#include "platform/ElfInspector.h"

#include <QFileInfo>

namespace CoreSanityCheck {

std::optional<Failure> validate(const QString& corePath, const QString& architecture)
{
    const auto fail = [](const char* text) { return Failure{QString::fromUtf8(text)}; };
    const QFileInfo info(corePath);
    // This has to come before isFile(), which follows links and would accept a link to a regular
    // file.
    if (info.isSymLink())
        return fail("the core is a symbolic link, not a file");
    if (!info.isFile())
        return fail("the core is not a regular file");
    if (info.size() < minimumCoreSize)
        return fail("the core file is too small to be a library");
    const std::optional<ElfInspector::Info> elf = ElfInspector::inspect(corePath);
    if (!elf)
        return fail("the core is not an ELF library");
    if (!elf->isDynamicLibrary())
        return fail("the core is an ELF file but not a dynamic library");
    // The message names the architecture found, so that a core for another processor can be told
    // from a broken file.
    if (elf->architecture != architecture)
        return Failure{QStringLiteral("the core does not contain the ") + architecture +
                       QStringLiteral(" architecture (found: ") + elf->architecture + u')'};
    return std::nullopt;
}
} // namespace CoreSanityCheck
