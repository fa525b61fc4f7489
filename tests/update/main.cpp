// Test entry: one QCoreApplication for the whole run; the updater's network work runs on the
// calling thread's event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "src/generated.h"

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
