// Test entry shared by the headless host suites: one QCoreApplication for the whole run (quit_app
// and the updater post to the event loop),
// no display and no session bus needed.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "src/generated.h"

// run_host's generated tables come from the web build; the tests never start the real host,
// so the startup code only needs these symbols to link.
namespace quenmar::generated {
std::string_view config_json() { return {}; }
qm::EmbeddedAssets embedded_assets() { return {}; }
qm::WindowIcon window_icon() { return {}; }
}  // namespace quenmar::generated

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
