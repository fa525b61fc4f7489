#include "framework/window_geometry.h"

#include <algorithm>

namespace qm {

InitialGeometry fit_to_screen(int width, int height, int min_width, int min_height, bool center,
                              const ScreenArea& area) {
    InitialGeometry g{};
    // An area that reports nothing (no screen yet) leaves the configured sizes alone.
    const int max_width = area.width > 0 ? area.width : width;
    const int max_height = area.height > 0 ? area.height : height;
    g.width = std::min(width, max_width);
    g.height = std::min(height, max_height);
    g.min_width = std::min(min_width, max_width);
    g.min_height = std::min(min_height, max_height);
    g.x = area.x + (center ? (max_width - g.width) / 2 : 0);
    g.y = area.y + (center ? (max_height - g.height) / 2 : 0);
    return g;
}

}  // namespace qm
