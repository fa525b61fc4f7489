// Where the first window opens: the configured size, cut to the screen's available area.

#include <gtest/gtest.h>

#include "framework/window_geometry.h"

namespace {

using qm::fit_to_screen;
using qm::InitialGeometry;
using qm::ScreenArea;

// Each row is one screen's available area and the geometry fit_to_screen must return for a 1280 x
// 800 window with a 900 x 640 minimum. With room to spare the window is centred: x = (1920 - 1280)
// / 2 = 320, and below a 32-pixel panel y = 32 + (1048 - 800) / 2 = 156. On a second screen at x
// 1920 that is 1366 wide, x = 1920 + 43 = 1963, and the height is cut to 738.
TEST(WindowGeometry, FitsTheAvailableAreaAtAnyScale) {
    struct Row {
        const char* name;
        ScreenArea area;
        InitialGeometry expected;
    };
    // 1280 x 800, at least 900 x 640, centred.
    const Row rows[] = {
        {"a large screen: as configured, centred",
         {0, 0, 1920, 1080},
         {320, 140, 1280, 800, 900, 640}},
        {"a panel at the top: centred below it",
         {0, 32, 1920, 1048},
         {320, 156, 1280, 800, 900, 640}},
        {"2560 x 1600 at scale 2 with a top bar: shorter",
         {0, 32, 1280, 768},
         {0, 32, 1280, 768, 900, 640}},
        {"a second screen to the right", {1920, 0, 1366, 738}, {1963, 0, 1280, 738, 900, 640}},
        {"smaller than the minimum: the minimum gives way",
         {0, 0, 800, 600},
         {0, 0, 800, 600, 800, 600}},
        {"no screen known: as configured", {0, 0, 0, 0}, {0, 0, 1280, 800, 900, 640}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row passes the same configured size, minimum and flag, so only the area decides
        // the result.
        const InitialGeometry g = fit_to_screen(1280, 800, 900, 640, true, r.area);
        EXPECT_EQ(g.x, r.expected.x);
        EXPECT_EQ(g.y, r.expected.y);
        EXPECT_EQ(g.width, r.expected.width);
        EXPECT_EQ(g.height, r.expected.height);
        EXPECT_EQ(g.min_width, r.expected.min_width);
        EXPECT_EQ(g.min_height, r.expected.min_height);
        // An area of width 0 has no edges to stay within, so only rows with a known screen check
        // that the window lies wholly inside it.
        if (r.area.width > 0) {
            EXPECT_GE(g.x, r.area.x);
            EXPECT_LE(g.x + g.width, r.area.x + r.area.width);
            EXPECT_GE(g.y, r.area.y);
            EXPECT_LE(g.y + g.height, r.area.y + r.area.height);
        }
    }
}

}  // namespace
