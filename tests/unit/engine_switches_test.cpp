// The engine's switches composed with what the environment already gives it.

#include <gtest/gtest.h>

#include "framework/engine_switches.h"

namespace {

TEST(EngineFlags, OursGoInFrontOnceAndTheZygoteGoesOnlyWithoutTheSandbox) {
    const struct {
        const char* existing;
        bool sandbox_off;
        const char* expected;
    } cases[] = {
        // With the sandbox the engine needs its zygote.
        {"", false, "--enable-low-end-device-mode --js-flags=--no-optimize-for-size"},
        {"--disable-gpu", false,
         "--enable-low-end-device-mode --js-flags=--no-optimize-for-size --disable-gpu"},
        // Without it, by the variable or by the engine's own switch.
        {"", true, "--enable-low-end-device-mode --js-flags=--no-optimize-for-size --no-zygote"},
        {"--disable-gpu", true,
         "--enable-low-end-device-mode --js-flags=--no-optimize-for-size --no-zygote "
         "--disable-gpu"},
        {"--no-sandbox", false,
         "--enable-low-end-device-mode --js-flags=--no-optimize-for-size --no-zygote --no-sandbox"},
        // A switch already given is not given twice; a look-alike is another switch.
        {"--enable-low-end-device-mode", false,
         "--js-flags=--no-optimize-for-size --enable-low-end-device-mode"},
        {"--no-zygote --enable-low-end-device-mode", true,
         "--js-flags=--no-optimize-for-size --no-zygote --enable-low-end-device-mode"},
        {"--no-sandboxed-thing", false,
         "--enable-low-end-device-mode --js-flags=--no-optimize-for-size --no-sandboxed-thing"},
        // V8 flags given already are kept whole: the engine would take only the last of two.
        {"--js-flags=--expose-gc", false, "--enable-low-end-device-mode --js-flags=--expose-gc"},
        {"--js-flags=--no-optimize-for-size", true,
         "--enable-low-end-device-mode --no-zygote --js-flags=--no-optimize-for-size"},
        // Spaces around the given switches are kept as they are.
        {"  --disable-gpu  ", true,
         "--enable-low-end-device-mode --js-flags=--no-optimize-for-size --no-zygote   "
         "--disable-gpu  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.existing +
                     "' sandbox_off=" + (c.sandbox_off ? "yes" : "no"));
        EXPECT_EQ(qm::engine_flags(c.existing, c.sandbox_off), c.expected);
    }
}

}  // namespace
