#pragma once

#include <QByteArray>

// An iNES image that any NES core runs: one 16 KiB program bank whose three vectors point at a
// jump to itself, and one 8 KiB character bank.
inline QByteArray loopingNesRom()
{
    QByteArray program(16 * 1024, '\0');
    program[0] = char(0x4c); // JMP $C000
    program[1] = char(0x00);
    program[2] = char(0xc0);
    for (const int vector : {0x3ffa, 0x3ffc, 0x3ffe}) {
        program[vector] = char(0x00);
        program[vector + 1] = char(0xc0);
    }
    QByteArray header("NES\x1a", 4);
    header += QByteArray("\x01\x01", 2) + QByteArray(10, '\0');
    return header + program + QByteArray(8 * 1024, '\0');
}
