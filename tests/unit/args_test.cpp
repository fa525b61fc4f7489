// The one argument decoder of host commands and facilities: what each type accepts, and the
// reason text of what it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/args.h"

namespace {

using nlohmann::json;

// The rejection text of reading `key` from `args` as T, or "ok: <the value as JSON>".
template <class T>
std::string read(const json& args, bool required = true) {
    // The command name "cmd" reappears in every refusal, which is why kPrefix contains it.
    const qm::Args a("cmd", args);
    try {
        // required throws ArgsError for a missing or mistyped key. The value is dumped back
        // through json so that every type compares as text.
        if (required) return "ok: " + json(a.required<T>("k")).dump();
        const auto v = a.optional<T>("k");
        // optional gives nothing for a missing key or a null, but a present value of the wrong
        // type still throws, as the last case shows.
        return v ? "ok: " + json(*v).dump() : "ok: none";
    } catch (const qm::ArgsError& e) {
        return e.what();
    }
}

constexpr const char* kPrefix = "invalid args `k` for command `cmd`: ";

// A value of the wrong JSON kind is an "invalid type" refusal, while the right kind out of range
// is an "invalid value" one. For example, -1 for u32 is a value error but 1.5 is a type error.
TEST(Args, EachTypeTakesItsJsonKindWithinItsRange) {
    const struct {
        const char* name;
        std::function<std::string()> got;
        std::string want;  // without kPrefix unless it starts with "ok:"
    } cases[] = {
        {"missing", [] { return read<bool>(json::object()); },
         "command cmd missing required key k"},
        {"bool", [] { return read<bool>({{"k", true}}); }, "ok: true"},
        {"bool from 0", [] { return read<bool>({{"k", 0}}); },
         "invalid type: integer `0`, expected a boolean"},
        {"string", [] { return read<std::string>({{"k", "x"}}); }, "ok: \"x\""},
        {"u32 max", [] { return read<std::uint32_t>({{"k", 4294967295u}}); }, "ok: 4294967295"},
        {"u32 negative", [] { return read<std::uint32_t>({{"k", -1}}); },
         "invalid value: integer `-1`, expected u32"},
        {"u32 fraction", [] { return read<std::uint32_t>({{"k", 1.5}}); },
         "invalid type: floating point `1.5`, expected u32"},
        {"i32 negative", [] { return read<std::int32_t>({{"k", -5}}); }, "ok: -5"},
        {"i32 min", [] { return read<std::int32_t>({{"k", -2147483648LL}}); }, "ok: -2147483648"},
        {"i32 below min", [] { return read<std::int32_t>({{"k", -2147483649LL}}); },
         "invalid value: integer `-2147483649`, expected i32"},
        {"i32 above max", [] { return read<std::int32_t>({{"k", 2147483648LL}}); },
         "invalid value: integer `2147483648`, expected i32"},
        {"i64 from a large unsigned",
         [] { return read<std::int64_t>({{"k", 18446744073709551615u}}); },
         "invalid value: integer `18446744073709551615`, expected i64"},
        {"u64 negative", [] { return read<std::uint64_t>({{"k", -3}}); },
         "invalid value: integer `-3`, expected u64"},
        {"f64 from an integer", [] { return read<double>({{"k", 3}}); }, "ok: 3.0"},
        {"list", [] { return read<std::vector<std::string>>({{"k", {"a", "b"}}}); },
         "ok: [\"a\",\"b\"]"},
        {"list item", [] { return read<std::vector<std::string>>({{"k", {"a", 2}}}); },
         "invalid type: integer `2`, expected a string"},
        {"optional missing", [] { return read<std::string>(json::object(), false); }, "ok: none"},
        {"optional null", [] { return read<std::string>({{"k", nullptr}}, false); }, "ok: none"},
        {"optional mistyped", [] { return read<std::string>({{"k", false}}, false); },
         "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows starting with "ok:" are successes compared as they are; every refusal, the missing
        // key included, is expected with kPrefix in front.
        const std::string want = c.want.starts_with("ok:") ? c.want : kPrefix + c.want;
        EXPECT_EQ(c.got(), want);
    }
}

// get, has and object report failure with an empty result; only reject throws, and its text names
// the command but no key.
TEST(Args, FacilityReadsNeverThrowAndTheirRefusalsNameTheCommand) {
    const json args = {{"n", 3}, {"s", "x"}, {"z", nullptr}, {"o", {{"url", "u"}}}};
    const qm::Args a("fetch", args);
    EXPECT_EQ(a.get<std::int64_t>("n"), 3);
    // A mistyped value reads as nullopt, exactly like an absent key.
    EXPECT_EQ(a.get<std::int64_t>("s"), std::nullopt);
    EXPECT_EQ(a.get<std::int64_t>("absent"), std::nullopt);
    EXPECT_TRUE(a.has("n"));
    // A null value counts as absent for has.
    EXPECT_FALSE(a.has("z"));
    EXPECT_FALSE(a.has("absent"));
    ASSERT_TRUE(a.object("o").has_value());
    EXPECT_EQ(a.object("o")->get<std::string>("url"), "u");
    // object gives nothing when the value is not an object.
    EXPECT_FALSE(a.object("s").has_value());
    try {
        // A nested object still names the outer command "fetch" when it rejects.
        a.object("o")->reject("expected `url` (string)");
        FAIL() << "no rejection";
    } catch (const qm::ArgsError& e) {
        EXPECT_STREQ(e.what(), "invalid args for command `fetch`: expected `url` (string)");
    }
    // Arguments that are not an object read as an empty one.
    const qm::Args none("x", json::array({1, 2}));
    EXPECT_FALSE(none.has("0"));
}

}  // namespace
