// Characters (code points) of UTF-8 text, for the length rules on ids.
#pragma once
#include <cstddef>
#include <string_view>

namespace qv {

// Characters in UTF-8 text (code points), for the length rules on ids the player types or the server gives.
inline std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace qv
