// The name one running program claims on the session bus: one per user's display and data
// folder, and always a name the bus accepts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "platform/single_instance.h"

namespace {

using qm::platform::display_key;
using qm::platform::instance_bus_name;

constexpr const char* kId = "com.vellumark.quenmar";

// The bus's rules for a well-known name: at most 255 characters, two or more elements of
// [A-Za-z0-9_-], none empty, none beginning with a digit.
bool valid_bus_name(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    int elements = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string element = name.substr(start, end - start);
        if (element.empty() || std::isdigit(static_cast<unsigned char>(element[0]))) return false;
        for (const char c : element)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
        ++elements;
        start = end + 1;
    }
    return elements >= 2;
}

TEST(InstanceName, DisplayKeys) {
    struct Row {
        const char* wayland;
        const char* x;
        const char* key;
    };
    const Row rows[] = {
        {"", ":0", "x11::0"},
        {"", ":0.0", "x11::0"},
        {"", ":0.1", "x11::0"},
        {"", ":10", "x11::10"},
        {"", "localhost:10.0", "x11:localhost:10"},
        {"", "host.example:1.0", "x11:host.example:1"},
        {"", "[::1]:2.0", "x11:[::1]:2"},
        {"wayland-0", ":0", "wayland:wayland-0"},  // Xwayland in a Wayland session is that session
        {"wayland-1", "", "wayland:wayland-1"},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.wayland) + " / " + r.x);
        EXPECT_EQ(display_key(r.wayland, r.x), r.key);
    }
}

TEST(InstanceName, SameForOneDisplayAndFolderApartOtherwise) {
    const std::string base =
        instance_bus_name(kId, "x11::0", "/home/a/.local/share/" + std::string(kId));
    EXPECT_EQ(base, instance_bus_name(kId, "x11::0", "/home/a/.local/share/" + std::string(kId)));
    EXPECT_EQ(base,
              instance_bus_name(kId, "x11::0", "/home/a/.local/share/" + std::string(kId) + "/"))
        << "a trailing slash names the same folder";
    EXPECT_EQ(base,
              instance_bus_name(kId, "x11::0", "/home/a/.local//share/./" + std::string(kId)));

    // Each of these is another program: none may take another's name.
    const std::string others[] = {
        instance_bus_name(kId, "x11::1", "/home/a/.local/share/" + std::string(kId)),
        instance_bus_name(kId, "wayland:wayland-0", "/home/a/.local/share/" + std::string(kId)),
        instance_bus_name(kId, "", "/home/a/.local/share/" + std::string(kId)),
        instance_bus_name(kId, "x11::0", "/tmp/test-run/data/" + std::string(kId)),
        instance_bus_name(kId, "x11::0", "/home/b/.local/share/" + std::string(kId)),
        // The separator between the parts keeps a shifted boundary apart.
        instance_bus_name(kId, "x11::0/home", "/a/.local/share/" + std::string(kId)),
    };
    std::set<std::string> seen{base};
    for (const auto& name : others) EXPECT_TRUE(seen.insert(name).second) << name;
}

TEST(InstanceName, AlwaysAValidBusNameUnderTheIdentifier) {
    const char* displays[] = {"", "x11::0", "x11:[::1]:2", "wayland:wayland-0", "wayland:/run/ä b"};
    const char* folders[] = {"/", "", "/home/a/.local/share/com.vellumark.quenmar",
                             "/tmp/数据 目录/x", "relative/dir"};
    for (const char* display : displays) {
        for (const char* folder : folders) {
            const std::string name = instance_bus_name(kId, display, folder);
            SCOPED_TRACE(name);
            EXPECT_TRUE(valid_bus_name(name));
            EXPECT_EQ(name.rfind(std::string(kId) + ".", 0), 0u);
        }
    }
}

}  // namespace
