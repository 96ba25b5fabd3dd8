// The 16 colours of the cells' attribute nibbles, as the CGA shows them (0xAARRGGBB), for the glyph
// tiles and for whoever maps other colours onto them. Constants; any thread.
#pragma once

#include <cstdint>

namespace os::vio {

constexpr std::uint32_t kCellPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

}  // namespace os::vio
