#pragma once

#include <cstddef>
#include <cstring>

namespace Utf8Escapes {

// True when an escape made a lone surrogate, which UTF-8 cannot carry: a streaming JSON parser
// writes it as the bytes ED A0..ED BF, which a validated input never holds.
inline bool hasLoneSurrogate(const char* text, std::size_t length)
{
    const char* end = text + length;
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\xED', end - at)));) {
        if (at + 1 < end && static_cast<unsigned char>(at[1]) >= 0xA0)
            return true;
        ++at;
    }
    return false;
}

} // namespace Utf8Escapes
