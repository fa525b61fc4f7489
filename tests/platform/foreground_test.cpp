// What the foreground layer reads from its surroundings: the time in a startup id, and the
// window system chosen before the application object exists.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foreground.h"

namespace {

TEST(StartupIdTime, TheTimeAfterTheLastTimeMarkerOrNone) {
    const std::pair<const char*, unsigned long> cases[] = {
        {"quenmar-1234-host-xdotool-0_TIME1136692", 1136692},
        {"kded5-12-host-notify_TIME4294967295", 4294967295ul},
        // The marker may also stand inside the id's own name; the last one counts.
        {"a_TIME7-b_TIME42", 42},
        {"_TIME1", 1},
        // Nothing to use: no marker, no digits, junk after them, a value beyond 32 bits, and
        // the time 0 itself, which would be a request without a time.
        {"", 0},
        {"a-wayland-token-without-a-time", 0},
        {"x_TIME", 0},
        {"x_TIME12a", 0},
        {"x_TIME-5", 0},
        {"x_TIME 5", 0},
        {"x_TIME4294967296", 0},
        {"x_TIME99999999999999999999999", 0},
        {"x_TIME0", 0},
        {"x_TIME5_TIME", 0},
    };
    for (const auto& [id, time] : cases) EXPECT_EQ(qm::platform::startup_id_time(id), time) << id;
}

// Sets or clears the variables for one case and puts the old values back afterwards.
class Environment {
public:
    explicit Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = ::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ChooseWindowSystem, XwaylandOnAWaylandSessionUnlessTheUserChoseOrThereIsNone) {
    struct Case {
        const char* name;
        const char* platform;  // QT_QPA_PLATFORM before
        const char* wayland_display;
        const char* session_type;
        const char* display;
        const char* chosen;  // QT_QPA_PLATFORM after
    };
    const Case cases[] = {
        {"Wayland session with Xwayland", nullptr, "wayland-0", "wayland", ":0", "xcb"},
        {"Wayland socket only", nullptr, "wayland-0", nullptr, ":1", "xcb"},
        {"session type only", nullptr, nullptr, "wayland", ":1", "xcb"},
        {"empty choice counts as none", "", "wayland-0", "wayland", ":0", "xcb"},
        {"the user chose Wayland", "wayland", "wayland-0", "wayland", ":0", "wayland"},
        {"the user chose X11", "xcb", "wayland-0", "wayland", ":0", "xcb"},
        {"no Xwayland: Qt's own choice", nullptr, "wayland-0", "wayland", nullptr, nullptr},
        {"empty DISPLAY is no Xwayland", nullptr, "wayland-0", "wayland", "", nullptr},
        {"X11 session", nullptr, nullptr, "x11", ":0", nullptr},
        {"no display at all", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env{{"QT_QPA_PLATFORM", c.platform},
                        {"WAYLAND_DISPLAY", c.wayland_display},
                        {"XDG_SESSION_TYPE", c.session_type},
                        {"DISPLAY", c.display}};
        qm::platform::choose_window_system();
        const char* after = ::getenv("QT_QPA_PLATFORM");
        if (c.chosen)
            EXPECT_STREQ(after, c.chosen);
        else
            EXPECT_EQ(after, nullptr);
    }
}

}  // namespace
