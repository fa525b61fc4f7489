#pragma once
// Where a window first opens: its configured size within the screen's available area (the
// screen without panels and docks, in the device-independent pixels of the screen's scale).

namespace qm {

struct ScreenArea {
    int x, y, width, height;
};

struct InitialGeometry {
    int x, y, width, height;
    int min_width, min_height;
};

// The configured size and minimum, each cut to the area where the area is smaller; centred in
// the area when `center`, else at the area's origin.
InitialGeometry fit_to_screen(int width, int height, int min_width, int min_height, bool center,
                              const ScreenArea& area);

}  // namespace qm
