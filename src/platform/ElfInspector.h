#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Reads the header of an ELF file: its processor architecture and whether it is a shared library.
// Only 64-bit little-endian files are recognised.
namespace ElfInspector {
struct Info {
    // "x86_64" (machine 62), "arm64" (machine 183), else "cpu-" and the machine in lower-case hex.
    QString architecture;
    quint16 fileType = 0;                                   // e_type
    bool isDynamicLibrary() const { return fileType == 3; } // ET_DYN
    // Where the section header table ends, the end of what the ELF headers describe; data appended
    // to a program (an AppImage's file system) starts there.
    qint64 endOffset = 0;
};

QString architectureName(quint16 machine);

// nullopt when the file cannot be read or is not a recognised ELF file.
std::optional<Info> inspect(const QString& path);
} // namespace ElfInspector
